/*
 * Compiles patterns, escapes text that goes into them, and replaces matches. A template is parsed
 * once into literal and group pieces, then expanded for each match. replaceAll and
 * replaceAllLiteral differ only in the callback they give replaceEach, which walks the matches.
 * The one state shared between calls is the pattern cache, which a mutex guards.
 */
#include "textcleaner/CleanerRegex.h"

#include <QHash>

#include <mutex>

namespace talvo::TextCleaner {

QRegularExpression makePattern(const QString& pattern) {
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    // Compile now rather than on first match, so a shared static expression is finished before any
    // thread uses it.
    re.optimize();
    return re;
}

QRegularExpression cachedPattern(const QString& pattern) {
    static std::mutex mutex;
    static QHash<QString, QRegularExpression> cache;
    // Enough for a large vocabulary; when full it starts afresh rather than tracking use.
    constexpr qsizetype capacity = 4096;
    {
        std::lock_guard lock(mutex);
        const auto found = cache.constFind(pattern);
        if (found != cache.cend())
            return *found;
    }
    // Compiled outside the lock, so a slow pattern does not hold up other threads. Two threads may
    // compile the same new pattern; the later insert just replaces an equal entry.
    QRegularExpression re = makePattern(pattern);
    std::lock_guard lock(mutex);
    if (cache.size() >= capacity)
        cache.clear();
    cache.insert(pattern, re);
    return re;
}

QString escapePattern(QStringView text) {
    return QRegularExpression::escape(text);
}

// The separator goes in unescaped, as pattern syntax. An empty list gives an empty pattern, which
// matches at every position, so stripPackFillers returns early when it has no fillers.
QString escapedJoin(const QStringList& texts, QStringView separator) {
    QString out;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += escapePattern(texts[i]);
    }
    return out;
}

// A backslash or "$" at the very end has nothing to act on and stays literal.
ReplacementTemplate::ReplacementTemplate(QStringView text) {
    QString literalRun;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            literalRun += text[++i];
        } else if (c == u'$' && i + 1 < text.size() && text[i + 1].isDigit() && text[i + 1].unicode() < 128) {
            qsizetype j = i + 1;
            int group = 0;
            // Takes all the digits, so "$12" is group 12, not group 1 and a "2". The bound keeps
            // the int from overflowing: "$1234567" stops at group 123456 and leaves "7" as literal
            // text.
            while (j < text.size() && text[j].unicode() >= u'0' && text[j].unicode() <= u'9' &&
                   group < 100000) {
                group = group * 10 + (text[j].unicode() - u'0');
                ++j;
            }
            if (!literalRun.isEmpty()) {
                pieces_.append({literalRun, -1});
                literalRun.clear();
            }
            pieces_.append({QString(), group});
            // The loop's own ++i then lands on j, the first character after the number.
            i = j - 1;
        } else {
            literalRun += c;
        }
    }
    if (!literalRun.isEmpty())
        pieces_.append({literalRun, -1});
}

ReplacementTemplate ReplacementTemplate::literal(const QString& text) {
    ReplacementTemplate t;
    if (!text.isEmpty())
        t.pieces_.append({text, -1});
    return t;
}

// A group number beyond the last captured one adds nothing; "$0" gives the whole match.
QString ReplacementTemplate::expand(const QRegularExpressionMatch& match) const {
    QString out;
    for (const Piece& piece : pieces_) {
        if (piece.group < 0)
            out += piece.text;
        else if (piece.group <= match.lastCapturedIndex())
            out += match.capturedView(piece.group);
    }
    return out;
}

// "$5" becomes "\$5", which the template parser reads back as the plain text "$5".
QString escapeTemplate(QStringView templateText) {
    QString out;
    out.reserve(templateText.size());
    for (QChar c : templateText) {
        if (c == u'\\' || c == u'$')
            out += u'\\';
        out += c;
    }
    return out;
}

QString replaceAll(const QString& text, const QRegularExpression& re,
                   const ReplacementTemplate& replacement) {
    return replaceEach(text, re,
                       [&](QString& out, const QRegularExpressionMatch& m) { out += replacement.expand(m); });
}

QString replaceAllLiteral(const QString& text, const QRegularExpression& re, const QString& literal) {
    return replaceEach(text, re, [&](QString& out, const QRegularExpressionMatch&) { out += literal; });
}

} // namespace talvo::TextCleaner
