#pragma once

// Small text tools shared by every search over the library (Ask and the MCP server) and the answer
// composer. Lengths and positions here
// are counted in user-perceived characters (grapheme clusters), the way a person counts, not in UTF-16
// code units.

#include "model/TextClasses.h"

#include <QString>
#include <QStringList>
#include <QStringView>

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

} // namespace talvo::text
