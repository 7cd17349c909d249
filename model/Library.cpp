#include "model/Library.h"

#include "model/DamagedFile.h"

#include "model/AtomicFile.h"
#include "model/Clock.h"
#include "model/RecordJson.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace talvo {

namespace {

const QString meetingPrefix = QStringLiteral("Meeting · ");
const QString voiceNotePrefix = QStringLiteral("Voice note · ");
const QString callMarker = QStringLiteral(" call · ");

// Titles of older versions carried a time of day, and the status of a recording that was under way
// when the program ended is settled here. Only the copy in memory changes.
void fixUpLoaded(Recording& r) {
    if (r.title.startsWith(meetingPrefix))
        r.title = QStringLiteral("Meeting");
    if (r.title.startsWith(voiceNotePrefix))
        r.title = QStringLiteral("Voice note");
    if (const qsizetype at = r.title.indexOf(callMarker); at >= 0)
        r.title = r.title.left(at) + QStringLiteral(" call");
    if (r.status == Recording::Status::recording || r.status == Recording::Status::transcribing) {
        if (!r.audioFiles.isEmpty() || r.sourceURL) {
            r.status = Recording::Status::transcribing;
        } else {
            r.status = Recording::Status::failed;
            r.errorMessage = QStringLiteral("Talvo quit before this finished.");
        }
    }
}

std::optional<Recording> readRecordingFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return recordjson::decodeRecording(file.readAll());
}

} // namespace

Library::Library(const QString& baseFolder, MoveToTrash moveToTrash,
                 std::function<void()> scheduleWidgetRefresh, const Clock& clock, QObject* parent)
    : QObject(parent), m_base(QDir::cleanPath(baseFolder)),
      m_recordingsDir(m_base + QStringLiteral("/Recordings")),
      m_dictationsDir(m_base + QStringLiteral("/Dictations")), m_moveToTrash(std::move(moveToTrash)),
      m_scheduleWidgetRefresh(std::move(scheduleWidgetRefresh)), m_clock(clock) {
    QDir().mkpath(m_recordingsDir);
    QDir().mkpath(m_dictationsDir);
    load();
}

// ---- load ---------------------------------------------------------------------------------------

QString Library::listPath(ListFile which) const {
    switch (which) {
    case ListFile::dictations:
        return m_base + QStringLiteral("/dictations.json");
    case ListFile::snippets:
        return m_base + QStringLiteral("/snippets.json");
    case ListFile::dictionary:
        return m_base + QStringLiteral("/dictionary.json");
    }
    return {};
}

std::optional<QByteArray> Library::readListFile(ListFile which) {
    const QString path = listPath(which);
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (file.open(QIODevice::ReadOnly))
        return file.readAll();
    // Unreadable counts as damaged: keep it aside rather than replace it later.
    return QByteArray();
}

void Library::load() {
    // A file that exists but does not decode is moved aside before anything can write over it.
    auto keepAside = [this](ListFile which) {
        if (!keepDamagedFileAside(listPath(which), m_clock.now()))
            m_protectedFiles.insert(int(which));
    };

    auto loadList = [&](ListFile which, auto decode, auto& list) {
        if (auto bytes = readListFile(which)) {
            if (auto decoded = decode(*bytes))
                list = std::move(*decoded);
            else
                keepAside(which);
        }
    };
    loadList(ListFile::dictations, recordjson::decodeDictations, m_dictations);
    m_facts.resize(size_t(m_dictations.size()));
    QtConcurrent::blockingMap(m_facts,
                              [this](DictationFacts& f) { f = factsOf(m_dictations[&f - m_facts.data()]); });
    loadList(ListFile::snippets, recordjson::decodeSnippets, m_snippets);
    loadList(ListFile::dictionary, recordjson::decodeDictionary, m_dictionary);

    // Recording folders in the order the file system lists them, hidden entries included. Reading and
    // decoding run in parallel; the results keep that order, so the outcome equals a sequential load.
    QStringList entries;
    QDirIterator it(m_recordingsDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        entries << it.next();
    const QList<std::optional<Recording>> decoded =
        QtConcurrent::blockingMapped(entries, [](const QString& entry) {
            return readRecordingFile(entry + QStringLiteral("/recording.json"));
        });
    QList<Recording> recordings;
    QSet<QUuid> wasRecording;
    recordings.reserve(decoded.size());
    for (const std::optional<Recording>& r : decoded) {
        if (!r)
            continue;
        if (r->status == Recording::Status::recording)
            wasRecording.insert(r->id);
        recordings << *r;
        fixUpLoaded(recordings.back());
    }
    sortRecordings(recordings);
    m_recordings = std::move(recordings);
    for (const Recording& r : m_recordings) {
        if (r.status == Recording::Status::transcribing && wasRecording.contains(r.id))
            m_interrupted << r.id;
    }
}

// ---- lookups ------------------------------------------------------------------------------------

std::optional<Recording> Library::findRecording(const QUuid& id) const {
    for (const Recording& r : m_recordings) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

QList<Recording> Library::pendingRecordings() const {
    QList<Recording> out;
    for (const Recording& r : m_recordings) {
        if (r.status == Recording::Status::transcribing)
            out << r;
    }
    return out;
}

bool Library::isBareFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

QString Library::clipPath(const Dictation& d) const {
    if (!d.audioFile || !isBareFileName(*d.audioFile))
        return {};
    return m_dictationsDir + u'/' + *d.audioFile;
}

std::optional<QString> Library::audioURL(const Dictation& dictation) const {
    const QString path = clipPath(dictation);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

QStringList Library::audioFileURLs(const Recording& recording) const {
    QStringList out;
    const QString folder = m_recordingsDir + u'/' + uuidText(recording.id) + u'/';
    for (const QString& name : recording.audioFiles) {
        if (isBareFileName(name) && QFileInfo::exists(folder + name))
            out << folder + name;
    }
    return out;
}

void Library::sortRecordings(QList<Recording>& recordings) {
    std::stable_sort(recordings.begin(), recordings.end(), [](const Recording& a, const Recording& b) {
        return a.date.toMSecsSinceEpoch() > b.date.toMSecsSinceEpoch();
    });
}

// ---- saving -------------------------------------------------------------------------------------

void Library::saveList(ListFile which) {
    if (m_protectedFiles.contains(int(which)))
        return;
    QByteArray bytes;
    switch (which) {
    case ListFile::dictations:
        bytes = recordjson::encode(m_dictations);
        break;
    case ListFile::snippets:
        bytes = recordjson::encode(m_snippets);
        break;
    case ListFile::dictionary:
        bytes = recordjson::encode(m_dictionary);
        break;
    }
    writeFileAtomically(listPath(which), bytes); // a failed write keeps the previous file
}

void Library::saveRecording(const Recording& recording) {
    const QString folder = m_recordingsDir + u'/' + uuidText(recording.id);
    QDir().mkpath(folder);
    writeFileAtomically(folder + QStringLiteral("/recording.json"), recordjson::encode(recording));
}

Library::DictationFacts Library::factsOf(const Dictation& d) {
    return {d.date.isValid() ? d.date.toMSecsSinceEpoch() : 0, wordCount(d.text)};
}

} // namespace talvo
