#include "mcp/TextSearch.h"

#include "model/Records.h"
#include "model/TextClasses.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace talvo {

namespace {

// Whether every code unit of `s` is its own grapheme: printable ASCII, tabs and line feeds (a carriage
// return may pair with a line feed, so it takes the slow path).
bool isSimpleAscii(QStringView s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x7F || (u < 0x20 && u != '\n' && u != '\t'))
            return false;
    }
    return true;
}

// Index in `s` after `count` graphemes counted from `from`, or -1 when the text ends first
// (returning s.size() when it ends exactly there).
qsizetype advanceGraphemes(const QString& s, qsizetype from, qsizetype count) {
    if (count <= 0)
        return from;
    // The character after the run is looked at too: a combining mark there would join the last one.
    const qsizetype fastEnd = std::min(s.size(), from + count + 1);
    if (isSimpleAscii(QStringView(s).sliced(from, fastEnd - from))) {
        if (from + count <= s.size())
            return from + count;
        return -1;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(from);
    qsizetype pos = from;
    for (qsizetype i = 0; i < count; ++i) {
        pos = finder.toNextBoundary();
        if (pos < 0)
            return -1;
    }
    return pos;
}

qsizetype countGraphemes(QStringView s) {
    if (isSimpleAscii(s))
        return s.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.data(), s.size());
    qsizetype n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

} // namespace

QString foldForSearch(const QString& text) {
    // Qt's lowercasing walks every character through the Unicode tables, which dominates a search
    // over a whole library; ASCII runs are mapped here directly and only the rest goes through Qt.
    // Lowercasing is context-free in Qt, so converting run by run gives the same text.
    QString lower;
    lower.reserve(text.size());
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    bool composed = true;
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i;
        if (p[i].unicode() < 0x80) {
            while (j < n && p[j].unicode() < 0x80)
                ++j;
            const qsizetype at = lower.size();
            lower.resize(at + (j - i));
            QChar* out = lower.data() + at;
            for (qsizetype k = i; k < j; ++k) {
                const char16_t c = p[k].unicode();
                out[k - i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            }
        } else {
            while (j < n && p[j].unicode() >= 0x80) {
                // Text below U+0300 (Latin, no combining marks) is already composed.
                composed = composed && p[j].unicode() < 0x300;
                ++j;
            }
            lower += QString::fromRawData(p + i, j - i).toLower();
        }
        i = j;
    }
    return composed ? lower : lower.normalized(QString::NormalizationForm_C);
}

QStringList mcpQueryTerms(const QString& query) {
    const QString lower = query.toLower();
    QStringList terms;
    QString piece;
    auto flush = [&] {
        if (countGraphemes(piece) >= 2)
            terms << piece.normalized(QString::NormalizationForm_C);
        piece.clear();
    };
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower[i];
        const bool pair = c.isHighSurrogate() && i + 1 < lower.size() && lower[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, lower[i + 1]) : c.unicode();
        if (isAlphanumeric(code)) {
            piece += c;
            if (pair)
                piece += lower[i + 1];
        } else {
            flush();
        }
        if (pair)
            ++i;
    }
    flush();
    return terms;
}

QString matchSnippet(const QString& text, const QStringList& terms, int radius) {
    return matchSnippet(text, foldForSearch(text), terms, radius);
}

QString matchSnippet(const QString& text, const QString& folded, const QStringList& terms, int radius) {
    const qsizetype window = 2 * qsizetype(radius);
    qsizetype earliest = -1;
    for (const QString& term : terms) {
        const qsizetype at = folded.indexOf(term);
        if (at >= 0 && (earliest < 0 || at < earliest))
            earliest = at;
    }
    if (earliest < 0)
        return firstCharacters(text, window);

    // Folding keeps the characters (canonically equivalent forms have the same clusters), so the
    // match's character position in the folded text is its position in the original.
    const qsizetype p = countGraphemes(QStringView(folded).first(earliest));
    qsizetype start = advanceGraphemes(text, 0, std::max<qsizetype>(0, p - radius));
    if (start < 0)
        start = 0;
    qsizetype end = advanceGraphemes(text, start, window);
    const bool cutEnd = end >= 0 && end < text.size();
    if (end < 0)
        end = text.size();
    QString out;
    if (start > 0)
        out += QChar(0x2026);
    out += QStringView(text).sliced(start, end - start);
    if (cutEnd)
        out += QChar(0x2026);
    return out;
}

QString firstCharacters(const QString& text, qsizetype count) {
    const qsizetype end = advanceGraphemes(text, 0, count);
    return end < 0 ? text : text.first(end);
}

QString firstLine(const Recording& recording) {
    QString source;
    if (recording.summary)
        source = *recording.summary;
    else if (recording.noteText)
        source = *recording.noteText;
    else if (!recording.segments.isEmpty())
        source = recording.segments.first().text;
    else
        return {};
    // "\r\n" is one character, so a line feed preceded by a carriage return does not end a line.
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= source.size(); ++i) {
        const bool atEnd = i == source.size();
        if (!atEnd && (source[i] != u'\n' || (i > 0 && source[i - 1] == u'\r')))
            continue;
        if (i > begin)
            return source.sliced(begin, i - begin);
        begin = i + 1;
    }
    return {};
}

} // namespace talvo
