#pragma once

// The single store of everything the user keeps: dictation history, recordings, snippets and the
// dictionary. It owns one folder (one JSON file per list, one folder per recording, a folder of
// dictation clips), loads everything once at construction and from then on holds the lists in memory.
// Every change goes through the operations below, which change the list (telling observers through the
// list's change signal) and hand the affected file to the library's writer. Main thread only.
//
// The writer is a thread of its own that replaces files whole (see AtomicFile), one after another in
// the order the changes were made, so the main thread never waits for the disk. A change is on disk a
// few milliseconds after its call returns; `written()` tells when. A crash meanwhile can lose the last
// changes, never a mix of them: what is on disk is always an earlier state of the library, in order,
// and a write never undoes a later one. Deletions are the exception: they return only once they are on
// disk, so nothing the user deleted comes back after a crash, and a dictation's clip is removed only once
// the list without it is on disk. Closing writes everything left and waits.
//
// Progress figures change many times a second during a download or a transcription, and rewriting a
// long meeting's file each time would cost the disk dearly. A progress change reaches the list and its
// observers at once; the recording is handed to the writer at most once per `progressSaveDelay`, unless
// another change to the same recording carries it first. A crash loses at most that much of the
// progress figures.
//
// Layout under the base folder:
//   dictations.json, snippets.json, dictionary.json   JSON arrays of records
//   Recordings/<ID>/recording.json                    one recording; its audio files beside it
//   Dictations/                                       dictation clips
//
// A list file that exists but cannot be read or decoded (also one that is not a regular file, or is
// absurdly large) is renamed aside (NAME.damaged-YYYYMMDDTHHMMSSZ) and the list starts empty; a recording
// whose file is such is not loaded, and its folder is left as it is. Either way the user is told (see
// DamagedFile); nothing is written at load.
//
// Another program may change a recording's file while the library holds it. An edit of the recording
// (`updateRecording` and what goes through it) is then made on top of the file's new version, which
// replaces the one in memory; a write that would replace such a version otherwise (a whole recording
// saved, or the file changed while a write was on its way) keeps it aside first (NAME.changed-…, see
// DamagedFile), and the user is told.
//
// A write that fails (a full disk) keeps its change in memory and is tried again every
// `saveRetryInterval()`, and at closing; the user hears of it once (see SaveFailures).

#include "model/AIWriterTypes.h"
#include "model/LinkImporterTypes.h"
#include "model/Records.h"
#include "model/SharedInstance.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class Clock;

/// One day of a word chart.
struct DayCount {
    QDateTime day; ///< the start of the day in the user's time zone
    qint64 words = 0;
    bool operator==(const DayCount&) const = default;
};

class Library : public QObject {
    Q_OBJECT
public:
    /// Moves a file or folder to the user's Trash; false when it could not.
    using MoveToTrash = std::function<bool(const QString& path)>;

    static constexpr qsizetype maxDictations = 10000;
    /// Longest a progress change waits in memory before it is written.
    static constexpr std::chrono::milliseconds progressSaveDelay{5000};

    /// A library over `baseFolder`, which it creates with its subfolders, then loads.
    Library(const QString& baseFolder, MoveToTrash moveToTrash, std::function<void()> scheduleWidgetRefresh,
            const Clock& clock, QObject* parent = nullptr);
    /// Writes what is left and waits for it.
    ~Library() override;

    /// The library app/ made at start-up over `defaultBaseFolder()`.
    static Library& shared() { return SharedInstance<Library>::get(); }
    /// The folder of the application's library.
    static QString defaultBaseFolder();

    /// Brings over the earlier product's library folder and settings, once per process. Safe to call
    /// before anything else exists; the application calls it first thing.
    static void migrateFromOlderProduct();

    // ---- the lists ---------------------------------------------------------------------------------
    /// Newest first, at most maxDictations.
    const QList<Dictation>& dictations() const { return m_dictations; }
    /// Ordered by date, newest first.
    const QList<Recording>& recordings() const { return m_recordings; }
    const QList<Snippet>& snippets() const { return m_snippets; }
    const QList<DictionaryEntry>& dictionary() const { return m_dictionary; }

    QString baseFolder() const { return m_base; }
    QString recordingsFolder() const { return m_recordingsDir; }
    QString dictationAudioFolder() const { return m_dictationsDir; }

    // ---- lookups -----------------------------------------------------------------------------------
    std::optional<Recording> findRecording(const QUuid& id) const;
    /// Recordings waiting to be processed (status transcribing), newest first.
    QList<Recording> pendingRecordings() const;
    /// Recordings whose file said they were still being recorded when the library loaded (the program
    /// ended during the recording), newest first. They load as transcribing; their stored length is not
    /// known yet.
    QList<QUuid> interruptedRecordings() const { return m_interrupted; }
    /// The dictation's clip, when it names one that exists.
    std::optional<QString> audioFilePath(const Dictation& dictation) const;
    /// The recording's audio files that exist, in order.
    QStringList audioFilePaths(const Recording& recording) const;
    /// Newest first; equal dates keep their order.
    static void sortRecordings(QList<Recording>& recordings);
    /// True for a name that stays inside its folder: no separator, not "." or "..", not empty.
    static bool isBareFileName(const QString& name);

    // ---- saving ------------------------------------------------------------------------------------
    /// Creates the recording's folder and hands its "recording.json" to the writer.
    void saveRecording(const Recording& recording);
    /// Finishes once every change made so far is on disk (or its write failed, leaving the file before
    /// it). Something that must not exist on disk before its record does waits for this.
    QFuture<void> written() const { return m_lastWrite; }
    /// Hands over every progress change not written yet and waits until everything is on disk.
    void flush();
    /// How long a progress change may wait in memory; `progressSaveDelay` unless changed.
    void setProgressSaveDelay(std::chrono::milliseconds delay) { m_progressTimer.setInterval(delay); }
    /// Called on the writer's thread before each file it writes, with the file's path; for tests that
    /// need a slow disk. Set it before the first change.
    void setBeforeWrite(std::function<void(const QString& path)> hook);

    // ---- dictations --------------------------------------------------------------------------------
    /// Adds a dictation as the newest; the oldest beyond maxDictations go, with their clips.
    void addDictation(const Dictation& dictation);
    /// Removes the dictations with these ids and their clips; on disk before it returns.
    void deleteDictations(const QSet<QUuid>& ids);
    /// Removes every dictation and its clip; on disk before it returns.
    void clearDictations();

    // ---- snippets and dictionary: every assignment saves, an equal one tells no one ----------------
    void setSnippets(const QList<Snippet>& snippets);
    void setDictionary(const QList<DictionaryEntry>& dictionary);

    // ---- recordings --------------------------------------------------------------------------------
    /// Replaces the recording with the same id in place, or inserts it at its date's place.
    void upsertRecording(const Recording& recording);
    /// Applies `change` to the recording with this id and saves it; nothing when there is none.
    void updateRecording(const QUuid& id, const std::function<void(Recording&)>& change);
    void addBookmark(const QUuid& id, double seconds);
    void markStopped(const QUuid& id, double duration);
    void setProgress(const QUuid& id, double fraction);
    void setPartProgress(const QUuid& id, double base, double fraction, double share);
    void fail(const QUuid& id, const std::exception& error);
    void resetForRetry(const QUuid& id);
    void renameRecording(const QUuid& id, const QString& title);
    void setTags(const QUuid& id, const QStringList& tags);
    void setNoteText(const QUuid& id, const QString& text);
    void renameSpeaker(const QUuid& id, const QString& oldName, const QString& newName);
    /// Removes the recording and moves its folder to the Trash; no write of it lands after this.
    void deleteRecording(const QUuid& id);

    // ---- statistics: recomputed from the lists at each call, in the clock's current time zone -------
    qint64 wordsToday() const;
    qint64 totalWords() const;
    /// Consecutive days with a dictation, ending today, or yesterday while today has none yet.
    qint64 streak() const;
    /// Seconds saved against typing at 40 words a minute; never negative.
    double timeSaved() const;
    /// Words per day for the last `days` days, oldest first, today last.
    QList<DayCount> wordsByDay(int days) const;
    /// Whole minutes recorded per day for the last `days` days, oldest first, today last.
    QList<qint64> recordingMinutesByDay(int days) const;

signals:
    void dictationsChanged();
    void recordingsChanged();
    void snippetsChanged();
    void dictionaryChanged();

private:
    // Per-dictation figures kept beside the list by every change, so the statistics need not split
    // every text again.
    struct DictationFacts {
        qint64 msecs;
        qint64 words;
    };
    static DictationFacts factsOf(const Dictation& d);

    enum class ListFile { dictations, snippets, dictionary };
    void load();
    // Whether the recording read from `folder` may be loaded; may rename the folder to its id.
    bool settleRecordingFolder(const QString& folder, const QUuid& id);
    std::optional<QByteArray> readListFile(ListFile which);
    // Hands the list's file to the writer; the `clips` (paths, empty ones ignored) go once it is on disk.
    void saveList(ListFile which, QStringList clips = {});
    QString listPath(ListFile which) const;
    QString recordingFile(const QUuid& id) const;
    // Replaces `recording` by the version another program wrote to its file since the library last read
    // or wrote it, when there is one that decodes as this recording.
    void takeOtherProgramsVersion(Recording& recording);
    void changeProgress(const QUuid& id, double progress);
    void saveProgressLater();
    // No write of the recording lands after this, not even one under way.
    void stopSaving(const QUuid& id);
    // Empty when the dictation names no clip of its own.
    QString clipPath(const Dictation& dictation) const;

    QString m_base;
    QString m_recordingsDir;
    QString m_dictationsDir;
    MoveToTrash m_moveToTrash;
    std::function<void()> m_scheduleWidgetRefresh;
    const Clock& m_clock;

    QList<Dictation> m_dictations;
    std::vector<DictationFacts> m_facts; // parallel to m_dictations
    QList<Recording> m_recordings;
    QList<QUuid> m_interrupted;
    QList<Snippet> m_snippets;
    QList<DictionaryEntry> m_dictionary;
    // Lists whose damaged file could not be moved aside: never written over.
    QSet<int> m_protectedFiles;

    // Recordings whose progress changed since they were last written, and the timer that writes them.
    QSet<QUuid> m_unsavedProgress;
    QTimer m_progressTimer;
    // Hands the writes that failed over again (see SaveFailures).
    QTimer m_retryTimer;
    class Writer;
    std::unique_ptr<Writer> m_writer;
    QFuture<void> m_lastWrite; // finished: nothing handed over yet
};

} // namespace talvo
