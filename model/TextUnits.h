#pragma once

// Small text tools shared by every search over the library (Ask and the MCP server) and the answer
// composer. Lengths and positions here
// are counted in user-perceived characters (grapheme clusters), the way a person counts, not in UTF-16
// code units.

#include "model/TextClasses.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace talvo::text {

using talvo::isAlphanumeric;
using talvo::isLetter;

/// Number of user-perceived characters in `text`.
qsizetype graphemeCount(QStringView text);
/// The code-unit index at which the character numbered `n` (0-based) begins; the text's length when it
/// has `n` characters or fewer.
qsizetype graphemeIndex(QStringView text, qsizetype n);
/// The first `n` user-perceived characters of `text`.
QString leftGraphemes(const QString& text, qsizetype n);

/// The pieces of `text` between code points that `keep` rejects, in order; empty pieces included.
QStringList splitWhereNot(QStringView text, bool (*keep)(char32_t));

/// Lower-cased independently of the locale and put into normalisation form C, so that plain substring
/// tests treat canonically equivalent texts as equal.
QString foldForSearch(const QString& text);

/// The search terms of `query`: its folded copy split at every character that is not a letter, mark or
/// digit, keeping the pieces of at least two characters that are not in `stopWords`, in order. With
/// `distinct`, a repeated term is kept once, where it first appears.
QStringList searchTerms(const QString& query, const QSet<QString>& stopWords = {}, bool distinct = false);

/// The passage of `text` around a match: `radius` characters before it, up to 2 × `radius` long, with "…"
/// on the sides where text was cut. `match` is a code-unit index into `folded`, the folded copy of `text`;
/// without one, the first 2 × `radius` characters. With `wholeIfFits`, a text of at most 2 × `radius`
/// characters comes back whole (a cut start would only lose context).
QString passageAround(const QString& text, const QString& folded, std::optional<qsizetype> match, int radius,
                      bool wholeIfFits);

} // namespace talvo::text
