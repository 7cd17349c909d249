/*
 * Reads recordings and dictations from the library folder and renders recordings as text.
 * Recordings are decoded on several threads in batches, but handed to the visitor one by one on
 * the calling thread; loadRecordings is that same walk followed by a sort. Missing, damaged,
 * unfinished or unadmitted recordings drop out without an error. The text methods build on one
 * another: the detail text starts with the header line that lists use too.
 */
#include "mcp/LibraryReader.h"

#include "mcp/DisplayDateFormatter.h"
#include "model/RecordJson.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace talvo {

namespace {

// Only a regular file of a library's size is read; anything else reads as missing.
QByteArray readFile(const QString& path, bool* ok) {
    FileRead read = readRegularFile(path, fileLimit::library);
    *ok = read.ok();
    // The move is spelled out because returning a member of a local does not move it by itself.
    return std::move(read.bytes);
}

} // namespace

bool KindFilter::admits(RecordingKind kind) const {
    switch (kind) {
    case RecordingKind::meeting:
        return meetings;
    case RecordingKind::note:
        return notes;
    case RecordingKind::file:
        return files;
    }
    // Reached only by a value outside the enumeration, which is then not admitted.
    return false;
}

LibraryReader::LibraryReader(QString libraryFolder, const DisplayDateFormatter& dates)
    : m_folder(std::move(libraryFolder)), m_dates(dates) {}

void LibraryReader::forEachRecording(KindFilter kinds,
                                     const std::function<void(Recording&&, qsizetype)>& visit) const {
    // The file system lists entries in no stable order; sorting by name makes ties reproducible.
    const QDir dir(m_folder + QLatin1String("/Recordings"));
    // Files and hidden entries are listed too; one without a readable recording.json inside drops
    // out in the worker below.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Files are read and decoded a batch at a time on every core, and visited in order.
    constexpr qsizetype batch = 256;
    // Nothing may escape a worker, or the whole answer would end in QtConcurrent's rethrow: a file too
    // much for the memory is skipped like a damaged one.
    const auto read = [&dir, kinds](const QString& entry) noexcept -> std::optional<Recording> {
        try {
            bool ok = false;
            const QByteArray json = readFile(dir.filePath(entry) + QLatin1String("/recording.json"), &ok);
            if (!ok)
                return std::nullopt;
            // The kind and status are known only after decoding, so a filtered recording costs as
            // much to read as an admitted one.
            std::optional<Recording> recording = recordjson::decodeRecording(json);
            if (!recording || recording->status != Recording::Status::ready || !kinds.admits(recording->kind))
                return std::nullopt;
            return recording;
        } catch (...) {
            return std::nullopt;
        }
    };
    // Counts the recordings handed over, not the folder entries: if the second of three entries is
    // skipped, the other two get 0 and 1.
    qsizetype index = 0;
    for (qsizetype from = 0; from < entries.size(); from += batch) {
        // Results come back in input order, and the call blocks until the batch is done, so the
        // references the worker captures stay valid and the visitor needs no locking. With 600
        // entries the batches are 256, 256 and 88.
        QList<std::optional<Recording>> recordings =
            QtConcurrent::blockingMapped<QList<std::optional<Recording>>>(entries.mid(from, batch), read);
        for (std::optional<Recording>& recording : recordings)
            if (recording)
                visit(std::move(*recording), index++);
    }
}

QList<Recording> LibraryReader::loadRecordings(KindFilter kinds) const {
    QList<Recording> out;
    forEachRecording(kinds, [&](Recording&& r, qsizetype) { out.append(std::move(r)); });
    // Must be a stable sort: the comparison looks at dates alone, so equal dates keep the listing
    // order only because of it.
    std::stable_sort(out.begin(), out.end(),
                     [](const Recording& a, const Recording& b) { return a.date > b.date; });
    return out;
}

QList<Dictation> LibraryReader::loadDictations() const {
    bool ok = false;
    const QByteArray json = readFile(m_folder + QLatin1String("/dictations.json"), &ok);
    if (!ok)
        return {};
    // A file that fails to decode gives the same empty list as a missing one; callers cannot tell
    // the two apart.
    return recordjson::decodeDictations(json).value_or(QList<Dictation>());
}

QString LibraryReader::formatDate(const QDateTime& date) const {
    return m_dates.format(date);
}

QString LibraryReader::kindLabel(RecordingKind kind) {
    switch (kind) {
    case RecordingKind::meeting:
        return QStringLiteral("Meeting");
    case RecordingKind::note:
        return QStringLiteral("Voice Note");
    case RecordingKind::file:
        return QStringLiteral("File");
    }
    return {};
}

QString LibraryReader::itemHeaderLine(const Recording& r) const {
    // Kind, title and date are always present; the duration and the application name join only
    // when known, so the separator never surrounds an empty part.
    QStringList parts{kindLabel(r.kind) + QLatin1String(": ") + r.title, m_dates.format(r.date)};
    if (r.duration > 0)
        parts << timeLabel(r.duration);
    if (r.appName)
        parts << *r.appName;
    return parts.join(u" \u00B7 ") + QLatin1String("  [id: ") + uuidText(r.id) + QLatin1Char(']');
}

QString LibraryReader::itemDetailText(const Recording& r, bool includeTranscript) const {
    QString out;
    out += QLatin1String("# ") + r.title + QLatin1Char('\n') + itemHeaderLine(r) + QLatin1Char('\n');
    if (!r.tags.isEmpty())
        out += QLatin1String("Tags: ") + r.tags.join(QLatin1String(", ")) + QLatin1Char('\n');
    // An optional text counts as absent both when unset and when empty, so no bare heading is
    // printed for it.
    if (r.summary && !r.summary->isEmpty())
        out += QLatin1String("\n## Summary\n") + *r.summary + QLatin1Char('\n');
    if (r.noteText && !r.noteText->isEmpty())
        out += QLatin1String("\n## Note\n") + *r.noteText + QLatin1Char('\n');
    if (!r.highlights.isEmpty()) {
        out += QLatin1String("\n## Highlights\n");
        for (const QString& h : r.highlights)
            out += QLatin1String("- ") + h + QLatin1Char('\n');
    }
    if (!r.tasks.isEmpty()) {
        out += QLatin1String("\n## Tasks\n");
        for (const TaskItem& t : r.tasks)
            out += (t.done ? QLatin1String("- [x] ") : QLatin1String("- [ ] ")) + t.text + QLatin1Char('\n');
    }
    if (includeTranscript) {
        // Unlike the sections above, the heading is written even when there are no segments, so a
        // requested transcript that is empty still shows as such.
        out += QLatin1String("\n## Transcript\n");
        QStringList lines;
        lines.reserve(r.segments.size());
        for (const TranscriptSegment& s : r.segments) {
            // A segment starting at 65 seconds becomes its time label in brackets, then the
            // speaker and a colon if one is set, then the text.
            QString line = QLatin1Char('[') + timeLabel(s.start) + QLatin1String("] ");
            if (s.speaker)
                line += *s.speaker + QLatin1String(": ");
            lines << line + s.text;
        }
        out += lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return out;
}

} // namespace talvo
