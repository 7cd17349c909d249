#pragma once

// The small regular-expression layer the text cleaner's passes share. Its patterns are written with
// Unicode semantics in mind (\b, \s and \w over every script), its replacement templates use "$1" for
// a capture group, and user text is always escaped before it becomes part of either.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace talvo::TextCleaner {

/// Compiles `pattern` with Unicode properties on, so that \b, \s, \w and \d cover every script.
/// An invalid pattern gives an invalid expression; the replace functions below then change nothing.
QRegularExpression makePattern(const QString& pattern);

/// The same as makePattern, for patterns built from the user's vocabulary: they are the same from one
/// dictation to the next, so compiled patterns are kept (a bounded number) and shared. Any thread.
QRegularExpression cachedPattern(const QString& pattern);

/// `text` with every character escaped, so that the pattern matches it literally.
QString escapePattern(QStringView text);
/// Each of `texts` escaped, joined by the pattern `separator`: by default an alternation of literals.
QString escapedJoin(const QStringList& texts, QStringView separator = u"|");

/// A replacement template: "$n" stands for capture group n (empty when the group did not take part),
/// a backslash makes the next character literal, and a "$" followed by no digit is itself.
class ReplacementTemplate {
public:
    explicit ReplacementTemplate(QStringView text);
    /// A template that stands for `text` exactly; the same as parsing the escaped text.
    static ReplacementTemplate literal(const QString& text);

    QString expand(const QRegularExpressionMatch& match) const;

private:
    ReplacementTemplate() = default;
    struct Piece {
        QString text;
        int group = -1; // -1: literal text
    };
    QList<Piece> pieces_;
};

/// `text` with each of `templateText`'s "$" and backslashes escaped, so the template yields it as is.
QString escapeTemplate(QStringView templateText);

/// Every non-overlapping match, left to right, replaced by what `replace(out, match)` appends to `out`.
/// The text is returned unchanged when the expression is invalid or nothing matches.
template <typename Replace>
QString replaceEach(const QString& text, const QRegularExpression& re, Replace&& replace) {
    if (!re.isValid() || text.isEmpty())
        return text;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        replace(out, m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

/// Every non-overlapping match replaced by the expanded template.
QString replaceAll(const QString& text, const QRegularExpression& re, const ReplacementTemplate& replacement);
/// Every non-overlapping match replaced by `literal`, taken as it stands.
QString replaceAllLiteral(const QString& text, const QRegularExpression& re, const QString& literal);

} // namespace talvo::TextCleaner
