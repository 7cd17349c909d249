/*
 * Answers permission questions by testing what works at the moment of asking. Whether m_wayland is
 * set decides the path for keys: with it the supplied callbacks report on the trigger and the
 * paste, without it the X display is probed. Sound questions go to the sound server, and
 * openSettings() starts a desktop tool or asks through the Wayland callback.
 */
#include "platform/linux/LinuxPermissionProbe.h"

#include "platform/linux/X11DesktopInput.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace talvo {

LinuxPermissionProbe::LinuxPermissionProbe(std::shared_ptr<SoundServer> sound, QStringList speechModelFolders,
                                           std::optional<WaylandKeys> wayland)
    : m_sound(std::move(sound)), m_speechModelFolders(std::move(speechModelFolders)),
      m_wayland(std::move(wayland)) {}

PermissionProbe::Status LinuxPermissionProbe::microphoneStatus() {
    if (!m_sound)
        return Status::denied;
    // A server that throws is reported as denied, the same as one without a default source.
    try {
        return m_sound->defaultSourceFormat() ? Status::authorized : Status::denied;
    } catch (const std::exception&) {
        return Status::denied;
    }
}

PermissionProbe::Status LinuxPermissionProbe::speechStatus() {
    // Checks only that a folder exists, not what is in it; an empty list means denied.
    for (const QString& folder : m_speechModelFolders) {
        if (QDir(folder).exists())
            return Status::authorized;
    }
    return Status::denied;
}

bool LinuxPermissionProbe::canWatchKeys() {
    if (!m_wayland)
        return accessibilityTrusted();
    // armMonitor is enough here even while the trigger does not work, whereas
    // accessibilityTrusted() ignores it. The callbacks may be empty, so each is tested before it
    // is called.
    return m_wayland->armMonitor || (m_wayland->trigger && m_wayland->trigger().works);
}

bool LinuxPermissionProbe::canPostKeys() {
    if (!m_wayland)
        return accessibilityTrusted();
    return m_wayland->paste && m_wayland->paste().works;
}

QString LinuxPermissionProbe::accessibilityProblem() {
    // The X display path has no explanation to give, even when accessibilityTrusted() is false.
    if (!m_wayland)
        return {};
    // The key first: without it nothing starts; then the paste. One problem and its step at a time.
    for (const auto& part : {m_wayland->trigger, m_wayland->paste}) {
        const InputBackendStatus status = part ? part() : InputBackendStatus{};
        if (status.works)
            continue;
        return status.fix.isEmpty() ? status.problem : status.problem + QLatin1Char(' ') + status.fix;
    }
    return {};
}

bool LinuxPermissionProbe::accessibilityTrusted() {
    // Wayland needs both halves, a working trigger and a working paste.
    if (m_wayland)
        return m_wayland->trigger && m_wayland->trigger().works && canPostKeys();
    // Only success is remembered; a failed probe is repeated at the next call, so a display that
    // starts to work later is noticed.
    if (!m_inputSupported && !qEnvironmentVariableIsEmpty("DISPLAY"))
        m_inputSupported = X11DesktopInput::displaySupportsInput();
    // DISPLAY is tested again because a remembered success must not count once the variable is
    // empty.
    return m_inputSupported && !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool LinuxPermissionProbe::screenCaptureAllowed() {
    if (!m_sound)
        return false;
    try {
        return m_sound->hasDefaultSinkMonitor();
    } catch (const std::exception&) {
        return false;
    }
}

bool LinuxPermissionProbe::openSettings(const QString& url) {
    // On Wayland "Allow" asks the desktop itself where it has a prompt (the portal's remote keyboard).
    if (m_wayland && url.contains(QLatin1String("Accessibility")))
        return m_wayland->request && m_wayland->request();
    const auto installed = [](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); };
    // Accessibility opens the desktop's accessibility settings where it has some.
    if (url.contains(QLatin1String("Accessibility"))) {
        // The variable can hold a list such as ubuntu:GNOME, so it is searched rather than
        // compared.
        const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
        if (desktop.contains(u"GNOME") && installed(QStringLiteral("gnome-control-center")))
            return QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("universal-access")});
        if (desktop.contains(u"KDE")) {
            // The first of the two names that is installed gets started; true means the program
            // was launched, not that the user changed anything.
            for (const QString& program : {QStringLiteral("systemsettings"), QStringLiteral("systemsettings5")})
                if (installed(program))
                    return QProcess::startDetached(program, {QStringLiteral("kcm_access")});
        }
        return false;
    }
    // Sound pages open the desktop's mixer where one is installed; the others have no counterpart.
    const bool sound =
        url.contains(QLatin1String("Microphone")) || url.contains(QLatin1String("ScreenCapture"));
    // Other pages report false, so the caller learns that nothing was opened.
    if (!sound)
        return false;
    // A mixer is preferred on every desktop, with GNOME's sound panel as the fallback.
    for (const QString& program : {QStringLiteral("pavucontrol"), QStringLiteral("pavucontrol-qt")}) {
        if (!QStandardPaths::findExecutable(program).isEmpty())
            return QProcess::startDetached(program, {});
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")).isEmpty())
        return QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("sound")});
    return false;
}

} // namespace talvo
