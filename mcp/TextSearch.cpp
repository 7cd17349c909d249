#include "mcp/TextSearch.h"

#include "model/Records.h"
#include "model/TextClasses.h"

#include <algorithm>

namespace talvo {

QStringList mcpQueryTerms(const QString& query) {
    return text::searchTerms(query);
}

QString matchSnippet(const QString& text, const QStringList& terms, int radius) {
    return matchSnippet(text, text::foldForSearch(text), terms, radius);
}

QString matchSnippet(const QString& text, const QString& folded, const QStringList& terms, int radius) {
    std::optional<qsizetype> earliest;
    for (const QString& term : terms) {
        const qsizetype at = folded.indexOf(term);
        if (at >= 0 && (!earliest || at < *earliest))
            earliest = at;
    }
    // The client sees where the match is, so a short text is cut at its start like a long one.
    return text::passageAround(text, folded, earliest, radius, false);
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
