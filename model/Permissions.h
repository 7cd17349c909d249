#pragma once

// The observable record of what the desktop allows this program: the microphone, speech recognition,
// watching and posting keys ("Accessibility"), and capturing what the speakers play. Re-read on
// demand and every 2 s, so banners and settings follow a change without a restart; arms the trigger-
// key monitor as soon as keys may be watched. Main thread only.

#include "model/SharedInstance.h"
#include "platform/PermissionProbe.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace talvo {

class Permissions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY microphoneGrantedChanged)
    Q_PROPERTY(bool speechGranted READ speechGranted NOTIFY speechGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool screenGranted READ screenGranted NOTIFY screenGrantedChanged)
    Q_PROPERTY(bool pasteGranted READ pasteGranted NOTIFY pasteGrantedChanged)
    Q_PROPERTY(QString accessibilityProblem READ accessibilityProblem NOTIFY accessibilityProblemChanged)

public:
    static constexpr std::chrono::milliseconds pollInterval{2000};
    static const QString privacyPaneBase;

    /// `installKeyMonitor` arms the trigger-key monitor (a no-op once armed). `speechModelInstalled`
    /// adds models of our own to what the probe knows. Refreshes once before returning.
    Permissions(PermissionProbe& probe, std::function<void()> installKeyMonitor,
                std::function<bool()> speechModelInstalled = {}, QObject* parent = nullptr);

    /// The record app/ made at start-up.
    static Permissions& shared() { return SharedInstance<Permissions>::get(); }

    bool microphoneGranted() const { return m_microphoneGranted; }
    bool speechGranted() const { return m_speechGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool screenGranted() const { return m_screenGranted; }
    /// Whether text can be pasted into other applications: part of Accessibility, and all that
    /// delivering a dictation needs (a session started without the trigger key is delivered too).
    bool pasteGranted() const { return m_pasteGranted; }
    /// While Accessibility is not granted: what fails and the one step that fixes it; may be empty.
    QString accessibilityProblem() const { return m_accessibilityProblem; }
    QTimer* timer() const { return m_timer; }

    void refreshPermissions();
    /// Asks the desktop now whether keys can be watched and posted; stores nothing.
    bool accessibilityTrusted() { return m_probe.accessibilityTrusted(); }
    /// Asks for the microphone where the desktop has a prompt, else opens its settings when refused.
    void requestMicrophone();
    /// Opens the speech settings when the last refresh found no recogniser.
    void requestSpeech();
    /// "Allow" for the microphone on a button: the request may show the desktop's prompt, so it runs
    /// once the click has returned.
    void requestMicrophoneSoon();
    /// Opens the accessibility settings unless keys can be watched already, then refreshes. False when
    /// access is missing and there is no settings page to open: the caller says in words what to do.
    bool requestAccessibility();
    /// Opens the sound settings unless what the speakers play can be captured already, then refreshes.
    void requestScreenRecording();
    /// Opens the settings page of `anchor` ("Privacy_Microphone", ...); false when there is none.
    bool openPrivacyPane(const QString& anchor);

    void setTimer(QTimer* timer);
    void pollTick();
    /// Replaces the poll timer with a repeating one of `pollInterval` on the main thread.
    void startPolling();

signals:
    void microphoneGrantedChanged();
    void speechGrantedChanged();
    void accessibilityGrantedChanged();
    void screenGrantedChanged();
    void pasteGrantedChanged();
    void accessibilityProblemChanged();
    void timerChanged();

private:
    PermissionProbe& m_probe;
    std::function<void()> m_installKeyMonitor;
    std::function<bool()> m_speechModelInstalled;
    bool m_microphoneGranted = false;
    bool m_speechGranted = false;
    bool m_accessibilityGranted = false;
    bool m_screenGranted = false;
    bool m_pasteGranted = false;
    QString m_accessibilityProblem;
    QPointer<QTimer> m_timer;
};

} // namespace talvo
