#pragma once

// Records meetings (the microphone into "mic.m4a" and what the computer plays into "system.m4a") and
// voice notes (the microphone only), one at a time. Each recording gets its folder and its record in
// the library, in status recording, the moment it starts; a stop stores its length, marks it
// transcribing and hands it on for processing. While one runs the recorder keeps its clock (`elapsed`),
// the 24 newest microphone levels for the level bars, and a short confirmation after a bookmark.
//
// Threads: everything here runs on the main thread. The microphone's capture thread only posts each
// level, with the id of the recording that produced it, to the main thread; pushLevel() drops a level
// whose recording is no longer the active one. start() waits for system audio and stop() for its end;
// other main-thread work runs meanwhile, and requests that arrive during those waits are ignored (a
// second start while one is starting, a second stop while one is stopping).
//
// Ownership: the running recording's captures and clock belong to the recorder until the stop. The
// application makes one recorder and keeps it until the process ends.

#include "model/RecorderControl.h"
#include "model/Records.h"
#include "model/SharedInstance.h"
#include "recordings/LinkFetcher.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class Alerts;
class AppState;
class Clock;
class Library;
class MicCapture;
class MiniRecorderPanel;
class MonotonicClock;
class Permissions;
class SoundServer;
class SystemAudioCapture;

class Recorder : public QObject, public RecorderControl {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY activeIDChanged)
    Q_PROPERTY(QUuid activeID READ activeIDOrNull NOTIFY activeIDChanged)
    Q_PROPERTY(QString activeKind READ activeKindText NOTIFY activeKindChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged)
    Q_PROPERTY(QString toast READ toastText NOTIFY toastChanged)

public:
    static constexpr int levelCount = 24;
    static constexpr int clockIntervalMs = 500;
    static constexpr int toastMs = 1500;

    /// What the recorder works with; every pointer must outlive it.
    struct Services {
        Library* library = nullptr;
        Permissions* permissions = nullptr;
        AppState* appState = nullptr;
        Alerts* alerts = nullptr;
        std::shared_ptr<SoundServer> soundServer;
        /// Start moments, the clock, lengths and bookmark times.
        const Clock* clock = nullptr;
        /// The clock's ticks and the toast's time on screen.
        MonotonicClock* timers = nullptr;
        std::function<void()> scheduleWidgetRefresh;
        /// Fetches imported links off the main thread. The recorder owns it and ends it first when it
        /// goes, so no progress report arrives afterwards.
        std::unique_ptr<LinkFetcher> links;
    };

    explicit Recorder(Services services, QObject* parent = nullptr);
    ~Recorder() override; ///< stops the captures without saving anything; cancels link downloads

    /// The recorder the application made; set once by the application.
    static Recorder& shared() { return SharedInstance<Recorder>::get(); }

    /// The mini recorder to show while recording; none until the window that draws it exists.
    void setMiniRecorder(MiniRecorderPanel* panel) { m_panel = panel; }

    // ---- state -------------------------------------------------------------------------------------
    std::optional<QUuid> activeID() const { return m_activeID; }
    std::optional<RecordingKind> activeKind() const override { return m_activeKind; }
    bool isRecording() const override { return m_activeID.has_value(); }
    QDateTime startedAt() const override { return m_startedAt; }
    double elapsed() const override { return m_elapsed; }
    /// The 24 newest levels, oldest first, each from 0 to 1.
    const QList<float>& levels() const { return m_levels; }
    std::optional<QString> toast() const { return m_toast; }

    // ---- requests ----------------------------------------------------------------------------------
    QCoro::Task<> start(RecordingKind kind, std::optional<QString> appName) override;
    QCoro::Task<> stop() override;
    void bookmark() override;
    /// Takes one level of the recording `id`; dropped unless that recording is the active one.
    void pushLevel(const QUuid& id, float level);

    /// One file recording per local file, in order: each is copied into its folder on the thread pool,
    /// then stored, queued and selected (or stored as failed with the copy's error). Returns at once.
    void importFile(const QList<QUrl>& files) override;
    /// A usable link becomes a file recording at once ("Downloading audio…"), selected; its audio is
    /// fetched in the background, with progress, and the recording queued, or failed with the error's
    /// message. An unusable one is refused with an alert. A download cut off by quitting is left as it
    /// is, for the next start to take up again.
    void importLink(const QString& text) override;

    /// At start-up, before the pending recordings are queued: every recording that was still being
    /// recorded when the program ended (killed, or the computer lost power) gets the length of its
    /// longest readable audio file and status transcribing, so it is processed like any stopped one.
    /// Its files are read off the main thread.
    QCoro::Task<> recoverInterrupted();

    // The texts the user sees.
    static QString microphoneAccessMessage();
    static QString microphoneAccessInformation();
    static QString startFailedMessage();
    static QString microphoneOnlyNotice();
    static QString notALinkMessage();
    static QString downloadingStage();
    static QString copyFailedPrefix();

signals:
    void activeIDChanged();
    void activeKindChanged();
    void elapsedChanged();
    void levelsChanged();
    void toastChanged();
    /// A stopped recording is ready for the processing queue.
    void readyForProcessing(const QUuid& id);

private:
    QUuid activeIDOrNull() const { return m_activeID.value_or(QUuid()); }
    QString activeKindText() const;
    QString toastText() const { return m_toast.value_or(QString()); }
    double secondsSinceStart() const;
    void setActive(std::optional<QUuid> id, std::optional<RecordingKind> kind);
    void setElapsed(double seconds);
    void setToast(std::optional<QString> text);
    void alert(const QString& message, const QString& information);
    QCoro::Task<> runClock(std::uint64_t run);
    QCoro::Task<> clearToastLater();
    QString folderOf(const QUuid& id) const;
    QCoro::Task<> copyFiles(QList<Recording> records, QStringList sources);
    QCoro::Task<> fetchLink(QUrl link, QUuid id);

    Services m_services;
    MiniRecorderPanel* m_panel = nullptr;

    std::optional<QUuid> m_activeID;
    std::optional<RecordingKind> m_activeKind;
    double m_elapsed = 0;
    QList<float> m_levels;
    QDateTime m_startedAt;
    std::optional<QString> m_toast;
    std::unique_ptr<MicCapture> m_mic;
    std::unique_ptr<SystemAudioCapture> m_system;
    // The clock runs while m_clockRun is the number it was started with; a stop moves it on.
    std::uint64_t m_clockRun = 0;
    bool m_clockRunning = false;
    bool m_starting = false;
    bool m_stopping = false;
};

} // namespace talvo
