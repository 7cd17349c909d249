#pragma once

// Notices that a call has begun and offers to record it. Every 3 seconds it asks the sound server
// whether anything records from the microphone; when the microphone has just become busy, the user
// allows such offers, nothing is being recorded and no dictation is under way, it names the calling
// application and posts a notification with a Record button. The answer is handled by the application
// (it starts a meeting named after the "app" entry). The detector never records or hears anything: it
// sees only the microphone's busy state, the programs recording from it and the application in front.
//
// Threads: the detector lives on the main thread. A poll's sound-server queries run on Qt's thread pool
// and are awaited, so a slow or hung server never holds the main thread; a poll that is due while the
// previous one still waits is skipped. An unreachable server counts as a free microphone.
//
// Ownership: the application makes one detector at start-up and keeps it until the process ends.

#include "model/SharedInstance.h"
#include "platform/SoundServer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace talvo {

class ActiveApplicationWatcher;
class Clock;
class Notifications;
class Prefs;
class RecorderStatus;
struct RunningApplication;

class MeetingDetector : public QObject {
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 3000;
    /// The shortest time between two offers made by the poll.
    static constexpr qint64 offerSpacingSeconds = 600;

    static inline const QString category = QStringLiteral("MEETING_STARTED");
    static inline const QString recordAction = QStringLiteral("RECORD");

    /// What the detector works with; every pointer must outlive it.
    struct Services {
        std::shared_ptr<SoundServer> soundServer;
        /// Null when the desktop cannot tell which application is in front.
        ActiveApplicationWatcher* watcher = nullptr;
        Notifications* notifications = nullptr;
        const Prefs* prefs = nullptr;
        const RecorderStatus* recorder = nullptr;
        /// Whether the dictation controller is idle.
        std::function<bool()> dictationIsIdle;
        /// When offers are made, for their spacing.
        const Clock* clock = nullptr;
    };

    explicit MeetingDetector(Services services, QObject* parent = nullptr);

    /// The detector app/ made at start-up.
    static MeetingDetector& shared() { return SharedInstance<MeetingDetector>::get(); }

    /// Registers the offer's category and Record action, and starts polling. Called once at launch.
    void start();

    /// One look at the microphone: offers a recording on a rising edge of its busy state when an offer is
    /// allowed and the caller can be named. Returns at once when the previous poll is still waiting.
    QCoro::Task<> poll();

    /// The calling application: the one in front when it is a call program or a browser (then "Google
    /// Meet"), else the first call program among `recording`; none when neither names one.
    static std::optional<QString> callAppName(const std::optional<RunningApplication>& front,
                                              const std::vector<RecordingProgram>& recording);

    /// Posts the offer whose body begins with `lead`; `appName` names the call in the title and in the
    /// answer's "app" entry. Also used to offer a recording when a Focus turns on.
    void offerRecording(const QString& lead, const std::optional<QString>& appName);

    bool micWasBusy() const { return m_micWasBusy; }
    /// When the poll last made an offer.
    std::optional<QDateTime> lastOffer() const { return m_lastOffer; }
    /// Whether a poll waits for the sound server now.
    bool isPolling() const { return m_polling; }
    /// The poll timer; null before start().
    const QTimer* timer() const { return m_timer; }

private:
    Services m_services;
    QTimer* m_timer = nullptr;
    bool m_micWasBusy = false;
    bool m_polling = false;
    std::optional<QDateTime> m_lastOffer;
};

} // namespace talvo
