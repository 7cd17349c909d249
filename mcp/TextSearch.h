#pragma once

// Text rules of the library search: terms, matching and passages. Lowercasing is Unicode's default
// mapping, independent of the locale; matching treats canonically equivalent texts as equal; lengths
// and windows count user-perceived characters.

#include "model/TextUnits.h"

#include <QString>
#include <QStringList>

namespace talvo {

struct Recording;

/// Search terms of a query: the lowercased query split at every character that is not a letter, mark
/// or digit, keeping pieces of at least two characters in order, repeats included. Terms come folded.
QStringList mcpQueryTerms(const QString& query);

/// Whether `folded` (from text::foldForSearch) contains the folded term.
inline bool containsTerm(const QString& folded, const QString& term) {
    return folded.contains(term);
}

/// The passage of `text` around the earliest first occurrence of any term: `radius` characters before
/// it, 2 × radius characters long, with "…" on the sides where text was cut. Without a match, the first
/// 2 × radius characters without ellipses.
QString matchSnippet(const QString& text, const QStringList& terms, int radius);
/// The same, when the folded text is already at hand.
QString matchSnippet(const QString& text, const QString& folded, const QStringList& terms, int radius);

/// The one-line summary of a recording: the first non-empty line of its summary when it has one (even
/// an empty one), else of its note, else of its first segment's text; empty when there is none.
QString firstLine(const Recording& recording);

} // namespace talvo
