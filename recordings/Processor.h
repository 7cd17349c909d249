#pragma once

// Turns finished recordings into transcripts, one at a time, in the order they arrive: each audio file
// that exists is transcribed, the voices of every track but the user's microphone are told apart when
// the setting asks for it, a meeting's microphone echo of the other side is dropped, and the result is
// stored with status ready; then the write-up, a notice when no Talvo window is in front, and a widget
// refresh. Every step is written into the recording through the library as it happens, so a crash leaves
// a recording in transcribing that the next start queues again.
//
// Threads: everything here runs on the main thread. Transcription, separation and the write-ups are
// awaited while the main thread stays free. Progress reports may come from any thread; each is posted to
// the main thread and applied in the order posted, at most four a second per recording (the latest
// value wins), and none after the recording was set ready or failed.
//
// Ownership: the application makes one processor and keeps it until the process ends; every service
// must outlive it.

#include "model/Records.h"
#include "model/SharedInstance.h"
#include "model/SpeechEngineChoice.h"
#include "speech/FileTranscriber.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace talvo {

class LanguageModel;
class Library;
class MonotonicClock;
class Notifications;
class Prefs;
class RecorderControl;

class Processor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    /// Progress updates of one recording are at least this far apart.
    static constexpr std::chrono::milliseconds progressInterval{250};
    /// Fewest distinct words a microphone segment needs before it can count as an echo.
    static constexpr int echoMinimumWords = 3;
    /// Seconds of slack on both sides of a microphone segment when looking for what it echoes.
    static constexpr double echoSlack = 1.5;
    /// Share of the microphone segment's words that must be in one nearby segment of the other side.
    static constexpr double echoShare = 0.6;

    using Progress = FileTranscriber::Progress;
    /// One file's segments, each labelled `speaker`; throws what the transcription throws.
    using Transcribe = std::function<QCoro::Task<QList<TranscriptSegment>>(
        QString path, QString locale, SpeechEngineChoice engine, std::optional<QString> speaker, Progress progress)>;
    /// The segments of one track with the voices told apart; never throws.
    using Diarize = std::function<QCoro::Task<QList<TranscriptSegment>>(
        QList<TranscriptSegment> segments, QString path, std::optional<QString> speaker)>;

    struct Services {
        Library* library = nullptr;
        Prefs* prefs = nullptr;
        /// Downloads a link again whose download an earlier run did not finish.
        RecorderControl* recorder = nullptr;
        Notifications* notifications = nullptr;
        /// The write-ups' language model.
        LanguageModel* model = nullptr;
        /// Spaces the progress writes.
        MonotonicClock* timers = nullptr;
        /// The engines the file transcriber uses unless `transcribe` is set.
        FileTranscriber::Services transcription;
        /// Transcribes one file; the file transcriber over `transcription` unless set.
        Transcribe transcribe;
        /// Speaker separation unless set.
        Diarize diarize;
        /// Whether a Talvo window is active; no notice then. Never active unless set.
        std::function<bool()> applicationIsActive;
        std::function<void()> scheduleWidgetRefresh;
    };

    explicit Processor(Services services, QObject* parent = nullptr);
    ~Processor() override;

    /// The processor the application made.
    static Processor& shared() { return SharedInstance<Processor>::get(); }

    /// Queues the recording unless it is waiting already. A link download that was cut off (a stage, no
    /// audio files, a source link) is downloaded again as a new recording instead, and the old record is
    /// removed once the new one exists; without a source link such a record is left alone. Unknown ids
    /// are queued and skipped when their turn comes. Returns at once; processing starts from the event
    /// loop.
    void enqueue(const QUuid& id);

    /// The write-up of the recording, stored into it: always for a voice note, for meetings and files
    /// only when `force` is set or automatic summaries are on. Returns the write-up's error text, the
    /// no-speech text when the recording has no segments (nothing is changed then), or nothing.
    QCoro::Task<std::optional<QString>> summarize(QUuid id, bool force);

    /// Tells the user the recording is transcribed, unless a Talvo window is active.
    void notifyTranscribed(const QUuid& id);

    /// A meeting's transcript without the microphone segments that repeat a nearby segment of the other
    /// side, sorted by start (stable). Pure.
    static QList<TranscriptSegment> dropEcho(const QList<TranscriptSegment>& segments);
    /// The distinct lower-cased words of `text`; every character that is not a letter separates.
    static QSet<QString> wordSet(const QString& text);

    static QString noSpeechMessage();
    /// "Meeting transcribed", "Voice Note transcribed" or "File transcribed".
    static QString noticeTitle(RecordingKind kind);

    /// Ids waiting, oldest first; the one being processed is no longer among them.
    const QList<QUuid>& queue() const { return m_queue; }
    bool isRunning() const { return m_running; }

signals:
    void runningChanged(bool running);

private:
    struct Part {
        double start;
        double share;
    };

    QCoro::Task<> drain();
    QCoro::Task<> process(QUuid id);
    void setRunning(bool running);

    // Progress of the recording being processed: a run number tells its reports from a finished one's.
    void openProgress(const QUuid& id);
    void closeProgress();
    Progress progressReporter(Part part);
    void report(std::uint64_t run, Part part, double fraction);
    void writeProgress();
    QCoro::Task<> writeProgressLater(std::uint64_t run);

    Services m_services;
    QList<QUuid> m_queue;
    bool m_running = false;

    std::uint64_t m_run = 0;
    std::optional<QUuid> m_progressID;
    std::optional<std::chrono::nanoseconds> m_lastProgressWrite;
    std::optional<std::pair<Part, double>> m_pendingProgress;
    bool m_progressWriteScheduled = false;
};

} // namespace talvo
