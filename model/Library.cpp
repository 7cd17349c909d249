#include "model/Library.h"

#include "model/DamagedFile.h"

#include "model/AtomicFile.h"
#include "model/Clock.h"
#include "model/RecordJson.h"
#include "model/RegularFile.h"
#include "model/SaveFailures.h"
#include "model/TextUnits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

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

// A recording's file as read at load: absent, read and decoded, or there but not a recording.
struct RecordingFile {
    bool present = false;
    std::optional<Recording> recording;
    FileStamp stamp; // the version read
};

// Runs on the pool: nothing may escape it, or the whole load would end in QtConcurrent's rethrow.
RecordingFile readRecordingFile(const QString& path) noexcept {
    try {
        const FileRead read = readRegularFile(path, fileLimit::library);
        if (read.outcome == FileRead::Outcome::missing)
            return {};
        if (!read.ok())
            return {true, std::nullopt, {}};
        return {true, recordjson::decodeRecording(read.bytes), read.stamp};
    } catch (...) {
        return {true, std::nullopt, {}}; // out of memory on an absurd file: unreadable like any other
    }
}

// What a failed write of the recording loses, as the user knows the recording; a long title is cut.
QString changeName(const Recording& recording) {
    constexpr int longest = 60;
    const QString title = recording.title.left(4 * longest).simplified(); // never the whole of a huge title
    if (title.isEmpty())
        return QStringLiteral("Changes to a recording");
    if (recording.title.size() <= 4 * longest && text::graphemeIndex(title, longest) >= title.size())
        return QStringLiteral("Changes to “%1”").arg(title);
    return QStringLiteral("Changes to “%1…”").arg(text::leftGraphemes(title, longest - 1));
}

} // namespace

// Puts the library's files in place on one thread of its own, in the order they were handed over.
// Each write is numbered when it is handed over and carries everything its file holds, so a write that a
// later one for the same file makes useless is skipped, and a file is never written again once it was
// forgotten (its recording deleted), not even by a write already under way. Files to remove once a file
// is on disk are removed after the write that lands it.
//
// A recording's file may be changed by another program while the library holds it. The writer knows
// the version of each such file the library last read or wrote (its stamp), and a file found in
// another version when its write is about to land is kept aside (see keepChangedFileAside) before the
// write replaces it, so what the other program wrote is never lost silently.
class Library::Writer {
public:
    struct Write {
        QString path;
        std::function<QByteArray()> encode; // run on the writer's thread
        QStringList removeAfter;
        QString syncParentOf;    // a folder just made for this file: its own entry is synced too
        QString change;          // what the user loses if it is never written, in their words
        bool keepOthers = false; // a version another program wrote there is kept aside first
        QDateTime handedAt;      // names what is kept aside
    };

    // `failed` is called on the writer's thread after a write failed; the write is kept for retry().
    explicit Writer(std::function<void()> failed) : m_failed(std::move(failed)) {
        m_pool.setMaxThreadCount(1);
    }
    ~Writer() { m_pool.waitForDone(); }

    // Main thread. The future finishes once this write and every one before it ran. It comes from a
    // promise, not from QtConcurrent: waiting for a QtConcurrent future may run the work on the waiting
    // thread, ahead of the writes before it.
    QFuture<void> hand(Write write) {
        const quint64 number = ++m_numbered;
        m_handed[write.path] = number;
        {
            const std::lock_guard lock(m_mutex);
            m_latest[write.path] = number;
        }
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        QFuture<void> future = done->future();
        m_pool.start([this, number, write = std::move(write), done] {
            run(number, write);
            done->finish();
        });
        return future;
    }

    // Main thread: no write of this file that was handed over so far lands from now on, and none is
    // under way when this returns (it waits for one that is), so its folder can go.
    void forget(const QString& path) {
        std::unique_lock lock(m_mutex);
        m_inPlace[path] = m_numbered;
        m_known.remove(path);
        m_idle.wait(lock, [&] { return m_writing != path; });
    }

    // Main thread: the version of `path` last read or written, or none while a write of it waits, is
    // under way or failed (the file on disk is then not what the library holds).
    std::optional<FileStamp> settledStamp(const QString& path) {
        const std::lock_guard lock(m_mutex);
        if (m_latest.contains(path) || m_writing == path || m_unwritten.contains(path))
            return std::nullopt;
        return m_known.value(path);
    }

    // Main thread: the library holds this version of `path` (read at load, or taken from another program).
    void know(const QString& path, const FileStamp& stamp) {
        const std::lock_guard lock(m_mutex);
        m_known[path] = stamp;
    }

    void setBeforeWrite(std::function<void(const QString&)> hook) {
        const std::lock_guard lock(m_mutex);
        m_beforeWrite = std::move(hook);
    }

    void wait() { m_pool.waitForDone(); }

    // Main thread: hands every failed write over again, unless a later write of its file was handed over
    // since (that one carries everything) or the file was forgotten. True when something was handed.
    bool retry(QFuture<void>* last) {
        QList<Write> again;
        {
            const std::lock_guard lock(m_mutex);
            for (auto it = m_unwritten.begin(); it != m_unwritten.end();) {
                const quint64 number = it->first;
                if (m_inPlace.value(it.key()) >= number) {
                    reportSaved(it.key()); // forgotten: nothing to save any more
                    it = m_unwritten.erase(it);
                } else if (m_handed.value(it.key()) > number) {
                    it = m_unwritten.erase(it); // the later write reports for itself
                } else {
                    again << it->second;
                    it = m_unwritten.erase(it);
                }
            }
        }
        for (Write& write : again)
            *last = hand(std::move(write));
        return !again.isEmpty();
    }

private:
    // The writer's thread.
    void run(quint64 number, const Write& write) {
        std::function<void(const QString&)> beforeWrite;
        {
            const std::lock_guard lock(m_mutex);
            const bool superseded = m_latest.value(write.path) > number;
            if (!superseded)
                m_latest.remove(write.path);
            if (m_inPlace.value(write.path) >= number)
                return; // forgotten
            if (superseded) {
                m_removeLater[write.path] << write.removeAfter; // the later write removes them
                return;
            }
            beforeWrite = m_beforeWrite;
            m_writing = write.path;
        }
        const QStringList remove = put(number, write, beforeWrite);
        {
            const std::lock_guard lock(m_mutex);
            m_writing.clear();
        }
        m_idle.notify_all();
        for (const QString& path : remove)
            QFile::remove(path); // one already gone is not an error
    }

    // Writes the file; what to remove now that it is in place. The lock is never held across a call
    // that may wait for the disk: the main thread takes it at every change.
    QStringList put(quint64 number, const Write& write,
                    const std::function<void(const QString&)>& beforeWrite) {
        if (beforeWrite)
            beforeWrite(write.path);
        // Never makes a folder: a recording deleted meanwhile stays deleted.
        AtomicFile file(write.path);
        bool landed = file.prepare(write.encode());
        if (landed) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_inPlace.value(write.path) >= number)
                    return {}; // forgotten meanwhile; forget() waits until this write is over
            }
            if (write.keepOthers) {
                FileStamp known;
                {
                    const std::lock_guard lock(m_mutex);
                    known = m_known.value(write.path);
                }
                if (const FileStamp there = fileStamp(write.path); there.exists() && there != known)
                    keepChangedFileAside(write.path, write.handedAt);
            }
            landed = file.commit();
        }
        if (landed && !write.syncParentOf.isEmpty())
            syncFolder(QFileInfo(write.syncParentOf).absolutePath());
        if (!landed) {
            {
                // The file keeps its previous bytes; the change is kept for the next try, and its
                // removals wait for the write that lands.
                const std::lock_guard lock(m_mutex);
                m_removeLater[write.path] << write.removeAfter;
                Write kept = write;
                kept.removeAfter.clear();
                m_unwritten.insert(write.path, {number, std::move(kept)});
            }
            reportSaveFailure(write.change, write.path, file.errorString());
            m_failed();
            return {};
        }
        reportSaved(write.path);
        const std::lock_guard lock(m_mutex);
        if (write.keepOthers)
            m_known[write.path] = file.preparedStamp();
        if (auto it = m_unwritten.find(write.path); it != m_unwritten.end() && it->first < number)
            m_unwritten.erase(it);
        m_inPlace[write.path] = std::max(m_inPlace.value(write.path), number);
        return m_removeLater.take(write.path) + write.removeAfter;
    }

    QThreadPool m_pool;
    quint64 m_numbered = 0; // main thread
    std::mutex m_mutex;
    std::condition_variable m_idle; // m_writing was cleared
    // Under m_mutex:
    QString m_writing;                         // the file being written, if any
    QHash<QString, quint64> m_latest;          // the newest write handed over, until it runs
    QHash<QString, quint64> m_inPlace;         // the write in place; one forgotten counts as in place
    QHash<QString, QStringList> m_removeLater; // removals of skipped writes, for the write that lands
    QHash<QString, std::pair<quint64, Write>> m_unwritten; // the newest failed write of each file
    QHash<QString, FileStamp> m_known; // the version last read or written of the files that keep others'

    std::function<void(const QString&)> m_beforeWrite;
    QHash<QString, quint64> m_handed; // main thread: the newest write handed over for each file
    std::function<void()> m_failed;
};

Library::Library(const QString& baseFolder, MoveToTrash moveToTrash,
                 std::function<void()> scheduleWidgetRefresh, const Clock& clock, QObject* parent)
    : QObject(parent), m_base(QDir::cleanPath(baseFolder)),
      m_recordingsDir(m_base + QStringLiteral("/Recordings")),
      m_dictationsDir(m_base + QStringLiteral("/Dictations")), m_moveToTrash(std::move(moveToTrash)),
      m_scheduleWidgetRefresh(std::move(scheduleWidgetRefresh)), m_clock(clock),
      m_writer(std::make_unique<Writer>([this] {
          QMetaObject::invokeMethod(
              this, [this] { m_retryTimer.start(saveRetryInterval()); }, Qt::QueuedConnection);
      })),
      m_lastWrite(QtFuture::makeReadyFuture()) {
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { m_writer->retry(&m_lastWrite); });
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
    const FileRead read = readRegularFile(listPath(which), fileLimit::library);
    if (read.outcome == FileRead::Outcome::missing)
        return std::nullopt;
    // Unreadable (or not a file at all) counts as damaged: kept aside rather than replaced later. An empty
    // text never decodes.
    return read.bytes;
}

void Library::load() {
    // A file that exists but does not decode is moved aside before anything can write over it.
    auto keepAside = [this](ListFile which) {
        if (!keepDamagedFileAside(listPath(which), m_clock.now())) {
            m_protectedFiles.insert(int(which));
            reportUnreadableFileLeftInPlace(listPath(which));
        }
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
    const QList<RecordingFile> decoded = QtConcurrent::blockingMapped(entries, [](const QString& entry) {
        return readRecordingFile(entry + QStringLiteral("/recording.json"));
    });
    QList<Recording> recordings;
    QSet<QUuid> wasRecording;
    recordings.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const std::optional<Recording>& r = decoded[i].recording;
        // A file there that is not a recording is skipped and left as it is, with its folder, for the user
        // to look into: they hear of it once.
        if (decoded[i].present && !r)
            reportUnreadableFileLeftInPlace(entries[i] + QStringLiteral("/recording.json"));
        if (!r || !settleRecordingFolder(entries[i], r->id))
            continue;
        m_writer->know(recordingFile(r->id), decoded[i].stamp);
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

// Everything finds a recording's files in the folder named by its id, so a folder under another name
// (copied or renamed by hand) would leave the recording in one folder and its later writes in another.
// Such a folder becomes the recording's own by taking its id as its name; when that name is taken, or
// the rename fails, the folder is left alone and its recording not loaded.
bool Library::settleRecordingFolder(const QString& folder, const QUuid& id) {
    const QString home = m_recordingsDir + u'/' + uuidText(id);
    if (folder == home)
        return true;
    if (QFileInfo::exists(home) || QFileInfo(home).isSymLink() || !QDir().rename(folder, home)) {
        std::fprintf(stderr, "talvo: %s holds recording %s, whose folder is %s; it is skipped\n",
                     qPrintable(folder), qPrintable(uuidText(id)), qPrintable(home));
        return false;
    }
    return true;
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

std::optional<QString> Library::audioFilePath(const Dictation& dictation) const {
    const QString path = clipPath(dictation);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

QStringList Library::audioFilePaths(const Recording& recording) const {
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

void Library::saveList(ListFile which, QStringList clips) {
    clips.removeAll(QString()); // dictations without a clip of their own
    if (m_protectedFiles.contains(int(which))) {
        // The damaged file there is never replaced; the clips go at once, as nothing will list them.
        for (const QString& clip : std::as_const(clips))
            QFile::remove(clip);
        return;
    }
    std::function<QByteArray()> encode;
    switch (which) {
    case ListFile::dictations:
        encode = [list = m_dictations] { return recordjson::encode(list); };
        break;
    case ListFile::snippets:
        encode = [list = m_snippets] { return recordjson::encode(list); };
        break;
    case ListFile::dictionary:
        encode = [list = m_dictionary] { return recordjson::encode(list); };
        break;
    }
    static const QString changes[] = {QStringLiteral("Changes to your dictation history"),
                                      QStringLiteral("Changes to your snippets"),
                                      QStringLiteral("Changes to your dictionary")};
    m_lastWrite = m_writer->hand(
        {listPath(which), std::move(encode), std::move(clips), {}, changes[int(which)], false, {}});
}

QString Library::recordingFile(const QUuid& id) const {
    return m_recordingsDir + u'/' + uuidText(id) + QStringLiteral("/recording.json");
}

void Library::takeOtherProgramsVersion(Recording& recording) {
    const QString path = recordingFile(recording.id);
    const std::optional<FileStamp> known = m_writer->settledStamp(path);
    if (!known)
        return; // a write of ours is on its way: the writer keeps a change made meanwhile aside
    if (const FileStamp there = fileStamp(path); !there.exists() || there == *known)
        return;
    const FileRead read = readRegularFile(path, fileLimit::library);
    if (!read.ok())
        return;
    std::optional<Recording> theirs = recordjson::decodeRecording(read.bytes);
    if (!theirs || theirs->id != recording.id)
        return; // not this recording any more: kept aside when ours is written
    recording = std::move(*theirs);
    m_writer->know(path, read.stamp);
}

void Library::saveRecording(const Recording& recording) {
    const QString folder = m_recordingsDir + u'/' + uuidText(recording.id);
    // Made here, on the main thread, so the writer never brings back a folder deleted meanwhile.
    const bool made = QDir().mkdir(folder);
    if (!made)
        QDir().mkpath(folder);              // already there, or the Recordings folder itself is gone
    m_unsavedProgress.remove(recording.id); // this write carries the latest progress too
    m_lastWrite = m_writer->hand({recordingFile(recording.id),
                                  [recording] { return recordjson::encode(recording); },
                                  {},
                                  made ? folder : QString(),
                                  changeName(recording),
                                  true,
                                  m_clock.now()});
}

void Library::saveProgressLater() {
    for (const QUuid& id : std::as_const(m_unsavedProgress)) {
        if (const auto recording = findRecording(id))
            saveRecording(*recording);
    }
    m_unsavedProgress.clear();
}

void Library::stopSaving(const QUuid& id) {
    m_unsavedProgress.remove(id);
    m_writer->forget(recordingFile(id));
}

void Library::flush() {
    m_progressTimer.stop();
    saveProgressLater();
    m_writer->retry(&m_lastWrite);
    m_writer->wait();
}

void Library::setBeforeWrite(std::function<void(const QString& path)> hook) {
    m_writer->setBeforeWrite(std::move(hook));
}

Library::DictationFacts Library::factsOf(const Dictation& d) {
    return {d.date.isValid() ? d.date.toMSecsSinceEpoch() : 0, wordCount(d.text)};
}

} // namespace talvo
