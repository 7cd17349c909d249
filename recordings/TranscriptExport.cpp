/*
 * Turns a recording into one of four text forms and saves it where the user chooses. An export
 * runs one way: a file name is proposed, the dialog gives a place, render() picks the builder for
 * the format, and the result is written as UTF-8. The builders only read the recording and share
 * the small helpers for times, blank lines and cue ends, so no state passes between calls. Each
 * writes its separator before a segment and skips it for the first, so no stray gap opens or
 * closes the list.
 */
#include "recordings/TranscriptExport.h"

#include "model/AtomicFile.h"
#include "model/RawValues.h"
#include "model/TextUnits.h"
#include "platform/Alerts.h"
#include "platform/FileChooser.h"

#include <QFileInfo>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace talvo {

namespace {

// The entries stand in the order of the TranscriptFormat enumerators. Both directions of the
// conversion read this table, and proposedFileName() takes the extension from it, so changing an
// entry changes all three.
constexpr const char* kRawValues[] = {"txt", "md", "srt", "vtt"};

// The recording's date, long date and short time, as the user's locale writes it.
QString longDate(const QDateTime& date) {
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort));
    if (!format) // ICU without locale data: one fixed form rather than nothing
        return date.toUTC().toString(Qt::ISODate);
    icu::UnicodeString out;
    // UDate counts milliseconds since the epoch, as Qt does here, so the value needs no scaling.
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    // Both string types hold UTF-16 units. The length is passed because ICU's buffer need not end
    // in a NUL, and QString copies the units before `out` goes away.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

// Cue text: a blank line would end the cue early and turn the rest of the text into garbage (or, in
// a subtitle file, into something a player reads as the next cue), so blank lines go.
QString withoutBlankLines(const QString& text) {
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    // "a\r\n\r\n b" splits into "a\r", "\r" and " b" and comes back as "a\n b": trimming only
    // decides whether a line is blank, so a kept line keeps its own spaces.
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString kept = line.endsWith(u'\r') ? line.chopped(1) : line;
        if (!kept.trimmed().isEmpty())
            lines << kept;
    }
    return lines.join(u'\n');
}

// WebVTT reads "<" as the start of a tag and "&" as the start of an entity, so speech such as "a < b"
// or a speaker called "<b>" would otherwise vanish or restyle the cue.
QString vttEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    // One pass over the source, so the "&" of an entity just written is not escaped again: "a<b&c"
    // gives "a&lt;b&amp;c".
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1StringView("&amp;");
        else if (c == u'<')
            out += QLatin1StringView("&lt;");
        else if (c == u'>')
            out += QLatin1StringView("&gt;");
        else
            out += c;
    }
    return out;
}

// A cue lasts at least half a second, so one that ends at or before its start still shows: 12.0 to
// 12.1 becomes 12.0 to 12.5.
double cueEnd(const TranscriptSegment& segment) {
    return std::max(segment.end, segment.start + 0.5);
}

QString plainText(const Recording& recording) {
    QString out;
    for (qsizetype i = 0; i < recording.segments.size(); ++i) {
        const TranscriptSegment& s = recording.segments[i];
        if (i > 0)
            out += u'\n';
        out += u'[' + timeLabel(s.start) + QLatin1StringView("] ");
        if (s.speaker)
            out += *s.speaker + QLatin1StringView(": ");
        out += s.text;
    }
    return out;
}

QString markdown(const Recording& recording) {
    QString out = QLatin1StringView("# ") + recording.title + QLatin1StringView("\n\n");
    out += u'_' + longDate(recording.date) + QStringLiteral(" \u00b7 ") + timeLabel(recording.duration) +
           QLatin1StringView("_\n\n");
    // Appends straight to `out`, so the order of the calls below is the order of the sections. The
    // blank line after the body keeps the next heading apart from it.
    const auto section = [&out](QLatin1StringView heading, const QString& body) {
        out += QLatin1StringView("## ") + heading + QLatin1StringView("\n\n") + body +
               QLatin1StringView("\n\n");
    };
    // An absent text and an empty one are treated alike: neither leaves a heading with nothing
    // under it.
    if (recording.summary && !recording.summary->isEmpty())
        section(QLatin1StringView("Summary"), *recording.summary);
    if (recording.noteText && !recording.noteText->isEmpty())
        section(QLatin1StringView("Note"), *recording.noteText);
    if (!recording.highlights.isEmpty()) {
        QStringList items;
        for (const QString& highlight : recording.highlights)
            items << QLatin1StringView("- ") + highlight;
        section(QLatin1StringView("Highlights"), items.join(u'\n'));
    }
    if (!recording.tasks.isEmpty()) {
        QStringList items;
        for (const TaskItem& task : recording.tasks)
            items << (task.done ? QLatin1StringView("- [x] ") : QLatin1StringView("- [ ] ")) + task.text;
        section(QLatin1StringView("Tasks"), items.join(u'\n'));
    }
    if (recording.followUpEmail && !recording.followUpEmail->isEmpty())
        section(QLatin1StringView("Follow-up email"), *recording.followUpEmail);
    // Written without a condition, so a recording with no segments still gets this heading.
    out += QLatin1StringView("## Transcript\n\n");
    for (qsizetype i = 0; i < recording.segments.size(); ++i) {
        const TranscriptSegment& s = recording.segments[i];
        // Markdown runs lines parted by a single line feed into one paragraph, so segments need a
        // blank line between them.
        if (i > 0)
            out += QLatin1StringView("\n\n");
        out += QLatin1StringView("**") + timeLabel(s.start) + QLatin1StringView("** ");
        if (s.speaker)
            out += QLatin1StringView("**") + *s.speaker + QLatin1StringView(":** ");
        out += s.text;
    }
    return out + u'\n';
}

// Cues are numbered from 1 and use a comma before the milliseconds. A second segment from 3.2 to
// 3.3 s opens with "2", then "00:00:03,200 --> 00:00:03,700".
QString subRip(const Recording& recording) {
    QString out;
    for (qsizetype i = 0; i < recording.segments.size(); ++i) {
        const TranscriptSegment& s = recording.segments[i];
        if (i > 0)
            out += QLatin1StringView("\n\n");
        out += QString::number(i + 1) + u'\n' + subtitleTimestamp(s.start, u',') +
               QLatin1StringView(" --> ") + subtitleTimestamp(cueEnd(s), u',') + u'\n';
        if (s.speaker)
            out += withoutBlankLines(*s.speaker) + QLatin1StringView(": ");
        out += withoutBlankLines(s.text);
    }
    return out + u'\n';
}

QString webVtt(const Recording& recording) {
    QString out = QLatin1StringView("WEBVTT\n\n");
    for (qsizetype i = 0; i < recording.segments.size(); ++i) {
        const TranscriptSegment& s = recording.segments[i];
        if (i > 0)
            out += QLatin1StringView("\n\n");
        out += subtitleTimestamp(s.start, u'.') + QLatin1StringView(" --> ") +
               subtitleTimestamp(cueEnd(s), u'.') + u'\n';
        // Only the name is escaped, not the tag around it; a ">" in the name would otherwise close
        // the tag early. WebVTT lets the closing tag be left out when the voice covers the whole
        // cue.
        if (s.speaker)
            out += QLatin1StringView("<v ") + vttEscaped(withoutBlankLines(*s.speaker)) + u'>';
        out += vttEscaped(withoutBlankLines(s.text));
    }
    return out + u'\n';
}

} // namespace

QString rawValue(TranscriptFormat format) {
    return rawvalues::text(format, kRawValues);
}

std::optional<TranscriptFormat> transcriptFormatFromRaw(QStringView raw) {
    return rawvalues::parse<TranscriptFormat>(raw, kRawValues);
}

QList<TranscriptFormat> allTranscriptFormats() {
    return {TranscriptFormat::txt, TranscriptFormat::md, TranscriptFormat::srt, TranscriptFormat::vtt};
}

QString menuLabel(TranscriptFormat format) {
    switch (format) {
    case TranscriptFormat::txt:
        return QStringLiteral("Plain Text (.txt)");
    case TranscriptFormat::md:
        return QStringLiteral("Markdown (.md)");
    case TranscriptFormat::srt:
        return QStringLiteral("Subtitles (.srt)");
    case TranscriptFormat::vtt:
        return QStringLiteral("WebVTT (.vtt)");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new format lacks its case.
    return {};
}

QString render(const Recording& recording, TranscriptFormat format) {
    switch (format) {
    case TranscriptFormat::txt:
        return plainText(recording);
    case TranscriptFormat::md:
        return markdown(recording);
    case TranscriptFormat::srt:
        return subRip(recording);
    case TranscriptFormat::vtt:
        return webVtt(recording);
    }
    return {};
}

QString subtitleTimestamp(double seconds, QChar separator) {
    long long ms = 0;
    // Tested before rounding, because llround has no defined result for a value that is not
    // finite.
    if (std::isfinite(seconds) && seconds > 0) {
        const double scaled = seconds * 1000;
        // 9.2e18 lies just below the largest long long, so a huge time is capped before llround
        // could overflow.
        ms = scaled >= 9.2e18 ? std::numeric_limits<long long>::max() : std::llround(scaled);
    }
    // The split works on whole milliseconds, so rounding carries over: 59.9996 s is 60000 ms and
    // reads 00:01:00, never 60 seconds. 3725.5 s gives 1 hour, 62 - 60 = 2 minutes, 3725 - 3720 =
    // 5 seconds and 500 ms.
    const long long hours = ms / 3600000;
    const long long minutes = ms / 60000 - hours * 60;
    const long long secs = ms / 1000 - (ms / 60000) * 60;
    return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, secs) + separator +
           QString::asprintf("%03lld", ms % 1000);
}

QString proposedFileName(const QString& title, TranscriptFormat format) {
    // A file name holds at most 255 bytes; a longer title is cut (between characters) so the extension
    // stays. Looking further than that into a huge title is of no use.
    constexpr qsizetype longestName = 255;
    const QString extension = u'.' + rawValue(format);
    QString name = title.left(longestName);
    for (QChar& c : name) {
        // Control characters too: a NUL would end the name where the dialog reads it.
        if (QStringView(u"/:\\?%*|\"<>").contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'-';
    }
    // Bytes are counted with the extension, after the replacements. 255 letters "é" of two bytes
    // each shrink to 125 for ".txt": 250 + 4 fits, 252 + 4 does not.
    while (!name.isEmpty() && (name + extension).toUtf8().size() > longestName)
        name.truncate(text::graphemeIndex(name, text::graphemeCount(name) - 1));
    return name + extension;
}

// Both are kept as references, so they must outlive this object.
TranscriptExport::TranscriptExport(FileChooser& chooser, Alerts& alerts) : m_chooser(chooser), m_alerts(alerts) {}

void TranscriptExport::exportRecording(const Recording& recording, TranscriptFormat format) {
    SaveFileRequest request;
    request.suggestedName = proposedFileName(recording.title, format);
    const std::optional<QUrl> target = m_chooser.chooseSaveLocation(request);
    if (!target || !target->isLocalFile())
        return;
    const QString path = target->toLocalFile();
    QString error;
    // Rendering waits until a place is chosen, so a cancelled dialog costs none. A successful
    // write ends silently; a failed one leaves its reason in `error` for the alert.
    if (writeFileAtomically(path, render(recording, format).toUtf8(), &error))
        return;
    m_alerts.run(Alert{QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved.").arg(QFileInfo(path).fileName()),
                       error,
                       {},
                       Alert::Style::warning});
}

} // namespace talvo
