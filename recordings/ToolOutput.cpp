#include "recordings/ToolOutput.h"

#include <QList>
#include <QRegularExpression>
#include <QStringView>

namespace talvo {

// The fraction of the last "[download] N%" line in `text`. Every match begins at a "[download]" tag and no
// match can hold another tag, so the last match is the first one found walking the tags backwards. A
// match stays on its line: one that ran on into the next would depend on where the pipe cut the output.
// A percentage that is no number ("1..5%") is passed over like a line without one: otherwise the fraction
// before it would be told or not depending on whether the pipe cut the output between the two lines.
std::optional<double> lastDownloadProgress(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(\[download\][^\S\n]+([\d.]+)%)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QString tag = QStringLiteral("[download]");
    for (qsizetype from = text.size(); from > 0;) {
        const qsizetype at = text.lastIndexOf(tag, from - 1);
        if (at < 0)
            break;
        const QRegularExpressionMatch match = pattern.match(text, at, QRegularExpression::NormalMatch,
                                                            QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            bool ok = false;
            const double percent = match.capturedView(1).toDouble(&ok);
            if (ok)
                return percent / 100.0;
        }
        from = at;
    }
    return std::nullopt;
}

void ToolOutput::addOutput(const QByteArray& chunk) {
    if (chunk.isEmpty())
        return;
    QByteArrayView bytes(chunk);
    if (m_skipping) { // the rest of a line too long to be anything we read
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0)
            return;
        bytes = bytes.sliced(end + 1);
        m_skipping = false;
    }
    // Only whole lines are read, and decoded only once whole: a line feed ends every UTF-8 sequence, so
    // the text is the same however the pipe cut the bytes (a stateful decoder lost the character after a
    // broken one when the cut fell between them). An unfinished line waits for the rest of it.
    const qsizetype lastEnd = bytes.lastIndexOf('\n');
    if (lastEnd < 0) {
        keepUnfinished(bytes);
        return;
    }
    m_unfinished += bytes.first(lastEnd + 1);
    const QString lines = QString::fromUtf8(m_unfinished);
    m_unfinished.clear();
    keepUnfinished(bytes.sliced(lastEnd + 1));
    readLines(lines);
    if (m_progress) {
        if (const std::optional<double> fraction = lastDownloadProgress(lines))
            m_progress(*fraction);
    }
}

void ToolOutput::finish() {
    readLines(QString::fromUtf8(m_unfinished));
    m_unfinished.clear();
}

void ToolOutput::addErrors(const QByteArray& chunk) {
    m_errors += chunk;
    if (m_errors.size() > 2 * errorTailBytes)
        m_errors.remove(0, m_errors.size() - errorTailBytes);
}

void ToolOutput::keepUnfinished(QByteArrayView piece) {
    m_unfinished += piece;
    if (m_unfinished.size() > longestLine) {
        m_unfinished.clear();
        m_skipping = true;
    }
}

void ToolOutput::readLines(const QString& lines) {
    for (const QStringView line : QStringView(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A TITLE line without its four fields says nothing (see readOutput).
        if (line.startsWith(QLatin1String("TITLE\t")) && line.count(QLatin1Char('\t')) >= 3)
            m_title = line.toString();
        else if (line.startsWith(QLatin1String("FILE\t")))
            m_file = line.toString();
    }
}

} // namespace talvo
