#include "mcp/TextSearch.h"

#include "model/Records.h"
#include "model/TextClasses.h"

#include <algorithm>

namespace talvo {

QStringList mcpQueryTerms(const QString& query) {
    const QString lower = query.toLower();
    QStringList terms;
    QString piece;
    auto flush = [&] {
        if (text::graphemeCount(piece) >= 2)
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
    return matchSnippet(text, text::foldForSearch(text), terms, radius);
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
        return text::leftGraphemes(text, window);

    // Folding keeps the characters (canonically equivalent forms have the same clusters), so the
    // match's character position in the folded text is its position in the original.
    const qsizetype p = text::graphemeCount(QStringView(folded).first(earliest));
    const qsizetype start = text::graphemeIndex(text, std::max<qsizetype>(0, p - radius));
    const qsizetype end = start + text::graphemeIndex(QStringView(text).sliced(start), window);
    QString out;
    if (start > 0)
        out += QChar(0x2026);
    out += QStringView(text).sliced(start, end - start);
    if (end < text.size())
        out += QChar(0x2026);
    return out;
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
