/*
 * Watches the microphone on a timer and turns its change from free to busy into at most one offer
 * to record. Each poll asks the sound server on a pool thread, returns to the detector's thread,
 * weighs the answer against the preferences, the recorder and dictation, names the caller from the
 * identifier tables and posts a notification. Between polls it remembers the last busy state, the
 * time of its last offer and whether a poll is still waiting.
 */
#include "recordings/MeetingDetector.h"

#include "recordings/CallApplications.h"
#include "audio/AudioFiles.h"
#include "model/PoolWork.h"
#include "model/Clock.h"
#include "model/Prefs.h"
#include "model/RecorderStatus.h"
#include "model/Records.h"
#include "platform/ActiveApplicationWatcher.h"
#include "platform/Notifications.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace talvo {

namespace {

// What one poll learns from the sound server.
struct MicrophoneState {
    bool busy = false;
    // Stays empty unless the microphone is busy and was free at the last completed poll.
    std::vector<RecordingProgram> recording;
};

std::optional<QString> lookUp(const QHash<QString, QString>& table, const QString& identifier) {
    if (identifier.isEmpty())
        return std::nullopt;
    const auto it = table.constFind(identifier);
    return it == table.cend() ? std::nullopt : std::optional(*it);
}

} // namespace

MeetingDetector::MeetingDetector(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

void MeetingDetector::start() {
    m_services.notifications->registerCategory(category, {{recordAction, QStringLiteral("Record")}});
    // A second call registers the category again but does not add a second timer.
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
    // The first look at the microphone comes one interval after this, not at once.
    m_timer->start();
}

QCoro::Task<> MeetingDetector::poll() {
    // The flag is tested and set before the first suspension, on one thread, so two polls cannot
    // overlap.
    if (m_polling)
        co_return;
    m_polling = true;
    // The detector may be destroyed while the poll waits, so after the wait this pointer has to be
    // checked before a member is touched.
    QPointer<MeetingDetector> self(this);

    // Asked off the main thread; the programs only when an offer may follow, on a rising edge.
    QCoro::Task<MicrophoneState> query =
        onPool<MicrophoneState>([server = m_services.soundServer, programsToo = !m_micWasBusy] {
            // This runs on a pool thread and uses copies only: the captured shared pointer keeps
            // the server alive even if the detector is gone, and `programsToo` was worked out
            // before the hand-over.
            MicrophoneState s;
            try {
                s.busy = isMicrophoneBusy(server);
                if (s.busy && programsToo)
                    s.recording = server->recordingPrograms();
            } catch (const std::exception&) {
                // `busy` is cleared too when only the program list failed, so the next poll can
                // still find a rising edge and offer then.
                s = {}; // a server that cannot answer is taken as a free microphone
            }
            return s;
        });
    const MicrophoneState state = co_await std::move(query);
    if (!self)
        co_return;
    m_polling = false;

    if (state.busy && !m_micWasBusy && m_services.prefs->offerMeetingRecording() &&
        !m_services.recorder->isRecording() && m_services.dictationIsIdle()) {
        const QDateTime now = m_services.clock->now();
        // After an offer at 12:00:00, a call noticed at 12:09:59 is 599,000 ms later and gets
        // none; from 12:10:00, at 600,000 ms, one is allowed again.
        if (!m_lastOffer || m_lastOffer->msecsTo(now) >= offerSpacingSeconds * 1000) {
            const std::optional<RunningApplication> front =
                m_services.watcher ? m_services.watcher->frontmost() : std::nullopt;
            if (const std::optional<QString> name = callAppName(front, state.recording)) {
                // The time is noted only once a caller has been named, so an unknown program using
                // the microphone does not hold back the next offer.
                m_lastOffer = now;
                offerRecording(*name + QStringLiteral(" is using your microphone."), name);
            }
        }
    }
    // Noted even when no offer was made: a call that began during dictation or inside the spacing
    // gets no late offer while the microphone stays busy. It must first be seen free again.
    m_micWasBusy = state.busy;
}

std::optional<QString> MeetingDetector::callAppName(const std::optional<RunningApplication>& front,
                                                    const std::vector<RecordingProgram>& recording) {
    using namespace CallApplications;
    if (front) {
        // Without a desktop file the watcher names the window by its class.
        const QString identifier = front->bundleID.value_or(front->name);
        if (auto name = lookUp(callApps(), identifier))
            return name;
        if (auto name = lookUp(browsers(), identifier))
            return name;
    }
    // Only call programs are looked up here, so a browser recording behind another window gives no
    // name. The order of the list decides between several, and for each program its id is tried
    // before its executable name.
    for (const RecordingProgram& program : recording) {
        if (auto name = lookUp(callApps(), program.id))
            return name;
        if (auto name = lookUp(callApps(), program.binary))
            return name;
    }
    return std::nullopt;
}

// None of the conditions in `poll` are checked here and the time of the last offer is not updated,
// so other callers decide for themselves whether an offer is fitting.
void MeetingDetector::offerRecording(const QString& lead, const std::optional<QString>& appName) {
    NotificationRequest request;
    request.identifier = QStringLiteral("meeting-") + uuidText(QUuid::createUuid());
    request.category = category;
    request.title = appName ? QStringLiteral("Record this ") + *appName + QStringLiteral(" call?")
                            : QStringLiteral("Record this meeting?");
    // `lead` should be a whole sentence without a trailing space, since the fixed text brings its
    // own space.
    request.body =
        lead + QStringLiteral(" Talvo records both sides without joining the call. Audio stays on this computer.");
    if (appName)
        request.userInfo.insert(QStringLiteral("app"), *appName);
    // An offer is a quiet question: the call the user just joined is already making sound.
    request.silent = true;
    m_services.notifications->post(request);
}

} // namespace talvo
