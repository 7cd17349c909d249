/*
 * Keeps a cached copy of the desktop's answers and signals each value that changes. The
 * constructor, the poll tick and the request methods all end in refreshPermissions, which is where
 * the flags are written. A request only prompts or opens a settings page, so a choice the user
 * makes afterwards is picked up by a later refresh.
 */
#include "model/Permissions.h"

#include <QUrl>

namespace talvo {

namespace {

// Stores before emitting, so a slot that reads the property sees the new value. Equal values stay
// silent, which keeps polling from waking the interface on each tick.
template <class T> void assign(T& field, const T& value, Permissions* owner, void (Permissions::*changed)()) {
    if (field == value)
        return;
    field = value;
    emit(owner->*changed)();
}

} // namespace

const QString Permissions::privacyPaneBase =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");

Permissions::Permissions(PermissionProbe& probe, std::function<void()> installKeyMonitor,
                         std::function<bool()> speechModelInstalled, QObject* parent)
    : QObject(parent), m_probe(probe), m_installKeyMonitor(std::move(installKeyMonitor)),
      m_speechModelInstalled(std::move(speechModelInstalled)) {
    // The key monitor callback may therefore run before the constructor returns.
    refreshPermissions();
}

void Permissions::refreshPermissions() {
    using Status = PermissionProbe::Status;
    assign(m_microphoneGranted, bool(m_probe.microphoneStatus() == Status::authorized), this,
           &Permissions::microphoneGrantedChanged);
    // Either source is enough. The optional callback is asked only when the probe does not report
    // authorized.
    assign(m_speechGranted,
           bool(m_probe.speechStatus() == Status::authorized ||
                (m_speechModelInstalled && m_speechModelInstalled())),
           this, &Permissions::speechGrantedChanged);
    assign(m_accessibilityGranted, m_probe.accessibilityTrusted(), this,
           &Permissions::accessibilityGrantedChanged);
    assign(m_screenGranted, m_probe.screenCaptureAllowed(), this, &Permissions::screenGrantedChanged);
    // Uses the flag assigned above, so accessibility has to be refreshed first.
    assign(m_pasteGranted, m_accessibilityGranted || m_probe.canPostKeys(), this,
           &Permissions::pasteGrantedChanged);
    assign(m_accessibilityProblem, m_accessibilityGranted ? QString() : m_probe.accessibilityProblem(), this,
           &Permissions::accessibilityProblemChanged);
    // The trigger key is armed as soon as it can be watched, whether or not pasting works yet.
    if ((m_accessibilityGranted || m_probe.canWatchKeys()) && m_installKeyMonitor)
        m_installKeyMonitor();
}

void Permissions::requestMicrophone() {
    switch (m_probe.microphoneStatus()) {
    case PermissionProbe::Status::notDetermined:
        m_probe.requestMicrophoneAccess();
        break;
    case PermissionProbe::Status::denied:
        openPrivacyPane(QStringLiteral("Privacy_Microphone"));
        break;
    case PermissionProbe::Status::authorized:
        break;
    }
    refreshPermissions();
}

void Permissions::requestSpeech() {
    // No desktop here prompts for speech recognition: a decided status opens the settings when the last
    // refresh saw no recogniser.
    if (m_probe.speechStatus() != PermissionProbe::Status::notDetermined && !m_speechGranted)
        openPrivacyPane(QStringLiteral("Privacy_SpeechRecognition"));
    refreshPermissions();
}

void Permissions::requestMicrophoneSoon() {
    // The zero timer fires from the event loop, and with this object as context it is dropped if
    // the object is destroyed first.
    QTimer::singleShot(0, this, &Permissions::requestMicrophone);
}

bool Permissions::requestAccessibility() {
    // Already having access counts as true and opens no page, because the second operand is then
    // skipped.
    const bool opened = accessibilityTrusted() || openPrivacyPane(QStringLiteral("Privacy_Accessibility"));
    refreshPermissions();
    return opened;
}

void Permissions::requestScreenRecording() {
    if (!m_probe.screenCaptureAllowed())
        openPrivacyPane(QStringLiteral("Privacy_ScreenCapture"));
    refreshPermissions();
}

bool Permissions::openPrivacyPane(const QString& anchor) {
    const QString text = privacyPaneBase + anchor;
    if (!QUrl(text, QUrl::StrictMode).isValid())
        return false;
    return m_probe.openSettings(text);
}

void Permissions::setTimer(QTimer* timer) {
    if (m_timer == timer)
        return;
    m_timer = timer;
    emit timerChanged();
}

void Permissions::pollTick() {
    refreshPermissions();
}

void Permissions::startPolling() {
    // Without the stop, a second call would leave two timers refreshing.
    if (m_timer)
        m_timer->stop();
    auto* timer = new QTimer(this);
    timer->setInterval(pollInterval);
    connect(timer, &QTimer::timeout, this, &Permissions::pollTick);
    timer->start();
    setTimer(timer);
}

} // namespace talvo
