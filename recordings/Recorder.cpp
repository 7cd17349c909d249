#include "recordings/Recorder.h"

#include "recordings/MiniRecorderPanel.h"

#include "audio/AudioFiles.h"
#include "audio/MicCapture.h"
#include "audio/SystemAudioCapture.h"
#include "model/MonotonicClock.h"
#include "model/Permissions.h"
#include "model/AppState.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/UserError.h"
#include "platform/Alerts.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <chrono>

namespace talvo {

namespace {

const QString micFileName = QStringLiteral("mic.m4a");
const QString systemFileName = QStringLiteral("system.m4a");

QString titleFor(RecordingKind kind, const std::optional<QString>& appName) {
    if (kind == RecordingKind::note)
        return QStringLiteral("Voice note");
    if (appName)
        return *appName + QStringLiteral(" call");
    return QStringLiteral("Meeting");
}

} // namespace

QString Recorder::microphoneAccessMessage() {
    return QStringLiteral("Talvo needs microphone access");
}

QString Recorder::microphoneAccessInformation() {
    return QStringLiteral("Connect a microphone and choose it as the input in the sound settings.");
}

QString Recorder::startFailedMessage() {
    return QStringLiteral("Couldn't start recording");
}

QString Recorder::microphoneOnlyNotice() {
    return QStringLiteral("Only your microphone was recorded. To capture the other side of calls, choose an "
                          "output device in the sound settings.");
}

Recorder::Recorder(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_levels(levelCount, 0.0f),
      m_startedAt(m_services.clock->now()) {}

Recorder::~Recorder() {
    // Ends the link downloads and the capture threads first, so nothing is posted to a recorder that is
    // going away.
    m_services.links.reset();
    m_mic.reset();
    m_system.reset();
}

QString Recorder::activeKindText() const {
    return m_activeKind ? rawValue(*m_activeKind) : QString();
}

double Recorder::secondsSinceStart() const {
    return double(m_startedAt.msecsTo(m_services.clock->now())) / 1000.0;
}

void Recorder::setActive(std::optional<QUuid> id, std::optional<RecordingKind> kind) {
    if (m_activeID != id) {
        m_activeID = id;
        emit activeIDChanged();
    }
    if (m_activeKind != kind) {
        m_activeKind = kind;
        emit activeKindChanged();
    }
}

void Recorder::setElapsed(double seconds) {
    if (m_elapsed == seconds)
        return;
    m_elapsed = seconds;
    emit elapsedChanged();
}

void Recorder::setToast(std::optional<QString> text) {
    if (m_toast == text)
        return;
    m_toast = std::move(text);
    emit toastChanged();
}

void Recorder::alert(const QString& message, const QString& information) {
    if (m_services.alerts)
        m_services.alerts->run(Alert{message, information, {}, Alert::Style::warning});
}

// ---- start ----------------------------------------------------------------------------------------

QCoro::Task<> Recorder::start(RecordingKind kind, std::optional<QString> appName) {
    // A request that arrives while another start waits (for the permission or for system audio) is
    // ignored too: otherwise both would go on, and the one finishing first would stay "recording".
    if (m_activeID || m_starting || m_stopping || kind == RecordingKind::file)
        co_return;
    m_starting = true;
    const auto done = qScopeGuard([this] { m_starting = false; });

    m_services.permissions->requestMicrophone();
    if (!m_services.permissions->microphoneGranted()) {
        alert(microphoneAccessMessage(), microphoneAccessInformation());
        co_return;
    }

    const QDateTime startedAt = m_services.clock->now();
    Recording recording;
    recording.id = QUuid::createUuid();
    recording.kind = kind;
    recording.title = titleFor(kind, appName);
    recording.date = startedAt;
    recording.appName = appName;
    recording.status = Recording::Status::recording;

    // A folder that cannot be made shows as the capture failing to create its file.
    const QString folder = folderOf(recording.id);
    QDir().mkpath(folder);

    auto mic = std::make_unique<MicCapture>(m_services.soundServer);
    // On the capture thread: only hand the level on. The recorder stops its captures before it goes,
    // so `this` outlives every post, and a post still queued when it goes is dropped with it.
    mic->onLevel = [this, id = recording.id](float level) {
        QMetaObject::invokeMethod(
            this, [this, id, level] { pushLevel(id, level); }, Qt::QueuedConnection);
    };
    try {
        mic->start(folder + u'/' + micFileName);
    } catch (const std::exception& error) {
        QDir().rmdir(folder); // only when empty: nothing of the user's is there
        alert(startFailedMessage(), describe(error));
        co_return;
    }
    m_mic = std::move(mic);
    recording.audioFiles = {micFileName};

    if (kind == RecordingKind::meeting) {
        auto system = std::make_unique<SystemAudioCapture>(m_services.soundServer);
        bool started = false;
        try {
            co_await system->start(folder + u'/' + systemFileName);
            started = true;
        } catch (const std::exception&) {
            // The meeting goes on with the microphone alone; the record says so.
        }
        if (started) {
            m_system = std::move(system);
            recording.audioFiles << systemFileName;
        } else {
            recording.errorMessage = microphoneOnlyNotice();
        }
    }

    m_startedAt = startedAt;
    setElapsed(0);
    setActive(recording.id, kind);

    m_services.library->upsertRecording(recording);
    if (m_services.appState)
        m_services.appState->selectRecording(recording.id);
    if (m_panel)
        m_panel->showPanel();
    if (m_services.scheduleWidgetRefresh)
        m_services.scheduleWidgetRefresh();

    m_clockRunning = true;
    runClock(++m_clockRun);
}

// Ticks every half second while the recording runs; `elapsed` lags the truth by at most that much.
QCoro::Task<> Recorder::runClock(std::uint64_t run) {
    QPointer<Recorder> self(this);
    for (;;) {
        co_await m_services.timers->sleep(std::chrono::milliseconds(clockIntervalMs));
        if (!self || m_clockRun != run || !m_clockRunning)
            co_return;
        setElapsed(secondsSinceStart());
    }
}

// ---- levels ---------------------------------------------------------------------------------------

void Recorder::pushLevel(const QUuid& id, float level) {
    if (!m_activeID || *m_activeID != id)
        return; // from a stopped or an earlier recording
    if (m_levels.back() == level &&
        std::all_of(m_levels.begin(), m_levels.end(), [level](float l) { return l == level; }))
        return; // shifting equal values changes nothing
    m_levels.removeFirst();
    m_levels.append(level);
    emit levelsChanged();
}

// ---- stop -----------------------------------------------------------------------------------------

QCoro::Task<> Recorder::stop() {
    // A second stop while the first waits for system audio would store and queue the recording twice.
    if (!m_activeID || m_stopping)
        co_return;
    m_stopping = true;
    const auto done = qScopeGuard([this] { m_stopping = false; });
    const QUuid id = *m_activeID;

    m_clockRunning = false;
    ++m_clockRun;

    m_mic->stop();
    m_mic.reset();
    if (m_system) {
        co_await m_system->stop();
        m_system.reset();
    }
    const double duration = secondsSinceStart();

    setActive(std::nullopt, std::nullopt);
    if (m_panel)
        m_panel->hidePanel();
    if (m_services.scheduleWidgetRefresh)
        m_services.scheduleWidgetRefresh();
    m_services.library->markStopped(id, duration);
    emit readyForProcessing(id);
}

// ---- bookmark -------------------------------------------------------------------------------------

void Recorder::bookmark() {
    if (!m_activeID)
        return;
    const double at = secondsSinceStart();
    m_services.library->addBookmark(*m_activeID, at);
    setToast(QStringLiteral("Marked ") + timeLabel(at));
    clearToastLater();
}

// Each bookmark clears the toast on its own time, so after two quick ones it goes with the first's.
QCoro::Task<> Recorder::clearToastLater() {
    QPointer<Recorder> self(this);
    co_await m_services.timers->sleep(std::chrono::milliseconds(toastMs));
    if (self)
        self->setToast(std::nullopt);
}

// ---- recovery -------------------------------------------------------------------------------------

QCoro::Task<> Recorder::recoverInterrupted() {
    QPointer<Recorder> self(this);
    Library& library = *m_services.library;
    // A named copy: the loop awaits, and the list must outlive every suspension.
    const QList<QUuid> interrupted = library.interruptedRecordings();
    for (const QUuid& id : interrupted) {
        if (m_activeID == id)
            continue;
        const auto recording = library.findRecording(id);
        if (!recording || recording->status != Recording::Status::transcribing)
            continue;
        const double duration = co_await longestAudioDuration(library.audioFilePaths(*recording));
        if (!self)
            co_return;
        // The files were read meanwhile: settle only what is still waiting for its length.
        if (const auto now = library.findRecording(id);
            now && now->status == Recording::Status::transcribing && now->duration == 0)
            library.markStopped(id, duration);
    }
}

} // namespace talvo
