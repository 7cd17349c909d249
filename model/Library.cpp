#include "model/Library.h"

#include "model/DamagedFile.h"

#include "model/AtomicFile.h"
#include "model/Clock.h"
#include "model/RecordJson.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>

#include <cstdio>
#include <unistd.h>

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

// Puts recording files in place in the order their contents were taken from memory. Durable writes run
// on the caller's thread; progress writes run one at a time on a thread of their own and sync their
// bytes before taking the lock, so a durable write never waits for the disk on their behalf. Each write
// is numbered when its recording is copied; a file is only replaced by a higher number, so a progress
// write that finishes late never undoes a later durable one, and nothing is written for a recording
// once it was deleted.
class Library::RecordingWriter {
public:
    RecordingWriter() { m_pool.setMaxThreadCount(1); }
    ~RecordingWriter() { m_pool.waitForDone(); }

    // Main thread.
    quint64 nextNumber() { return ++m_numbered; }

    void writeNow(const QUuid& id, quint64 number, const QString& path, const QByteArray& bytes) {
        const QMutexLocker lock(&m_mutex);
        writeFileAtomically(path, bytes); // a failed write keeps the previous file
        m_newest[id] = std::max(m_newest.value(id), number);
    }

    void writeLater(const Recording& recording, quint64 number, const QString& folder) {
        m_pool.start([this, recording, number, folder] {
            const QString path = folder + QStringLiteral("/recording.json");
            // Never makes the folder: a recording deleted meanwhile stays deleted.
            QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
            if (!file.open())
                return;
            if (QFile::exists(path))
                file.setPermissions(QFile::permissions(path));
            const QByteArray bytes = recordjson::encode(recording);
            for (qint64 done = 0; done < bytes.size();) {
                const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
                if (written <= 0)
                    return;
                done += written;
            }
            if (!file.flush() || ::fdatasync(file.handle()) != 0)
                return;
            const QMutexLocker lock(&m_mutex);
            if (m_newest.value(recording.id) >= number)
                return;
            if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
                return;
            file.setAutoRemove(false);
            m_newest[recording.id] = number;
        });
    }

    void forget(const QUuid& id) {
        const QMutexLocker lock(&m_mutex);
        m_newest[id] = std::numeric_limits<quint64>::max();
    }

    void wait() { m_pool.waitForDone(); }

private:
    QThreadPool m_pool;
    QMutex m_mutex;
    QHash<QUuid, quint64> m_newest; // under m_mutex: the number of the file in place
    quint64 m_numbered = 0;
};

Library::Library(const QString& baseFolder, MoveToTrash moveToTrash,
                 std::function<void()> scheduleWidgetRefresh, const Clock& clock, QObject* parent)
    : QObject(parent), m_base(QDir::cleanPath(baseFolder)),
      m_recordingsDir(m_base + QStringLiteral("/Recordings")),
      m_dictationsDir(m_base + QStringLiteral("/Dictations")), m_moveToTrash(std::move(moveToTrash)),
      m_scheduleWidgetRefresh(std::move(scheduleWidgetRefresh)), m_clock(clock),
      m_writer(std::make_unique<RecordingWriter>()) {
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(progressSaveDelay);
    connect(&m_progressTimer, &QTimer::timeout, this, &Library::saveProgressLater);
    QDir().mkpath(m_recordingsDir);
    QDir().mkpath(m_dictationsDir);
    load();
}

Library::~Library() {
    flush();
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
    m_unsavedProgress.remove(recording.id); // this write carries the latest progress too
    m_writer->writeNow(recording.id, m_writer->nextNumber(), folder + QStringLiteral("/recording.json"),
                       recordjson::encode(recording));
}

void Library::saveProgressLater() {
    for (const QUuid& id : std::as_const(m_unsavedProgress)) {
        if (const auto recording = findRecording(id))
            m_writer->writeLater(*recording, m_writer->nextNumber(), m_recordingsDir + u'/' + uuidText(id));
    }
    m_unsavedProgress.clear();
}

void Library::stopSaving(const QUuid& id) {
    m_unsavedProgress.remove(id);
    m_writer->forget(id);
}

void Library::flush() {
    m_progressTimer.stop();
    const QSet<QUuid> unsaved = std::exchange(m_unsavedProgress, {});
    for (const QUuid& id : unsaved) {
        if (const auto recording = findRecording(id))
            saveRecording(*recording);
    }
    m_writer->wait();
}

Library::DictationFacts Library::factsOf(const Dictation& d) {
    return {d.date.isValid() ? d.date.toMSecsSinceEpoch() : 0, wordCount(d.text)};
}

} // namespace talvo
