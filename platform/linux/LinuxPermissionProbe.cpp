#include "platform/linux/LinuxPermissionProbe.h"

#include "platform/linux/X11DesktopInput.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace talvo {

LinuxPermissionProbe::LinuxPermissionProbe(std::shared_ptr<SoundServer> sound, QStringList speechModelFolders)
    : m_sound(std::move(sound)), m_speechModelFolders(std::move(speechModelFolders)) {}

PermissionProbe::Status LinuxPermissionProbe::microphoneStatus() {
    if (!m_sound)
        return Status::denied;
    try {
        return m_sound->defaultSourceFormat() ? Status::authorized : Status::denied;
    } catch (const std::exception&) {
        return Status::denied;
    }
}

PermissionProbe::Status LinuxPermissionProbe::speechStatus() {
    for (const QString& folder : m_speechModelFolders) {
        if (QDir(folder).exists())
            return Status::authorized;
    }
    return Status::denied;
}

bool LinuxPermissionProbe::accessibilityTrusted() {
    if (!m_inputSupported && !qEnvironmentVariableIsEmpty("DISPLAY"))
        m_inputSupported = X11DesktopInput::displaySupportsInput();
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
    // Sound pages open the desktop's mixer where one is installed; the others have no counterpart.
    const bool sound =
        url.contains(QLatin1String("Microphone")) || url.contains(QLatin1String("ScreenCapture"));
    if (!sound)
        return false;
    for (const QString& program : {QStringLiteral("pavucontrol"), QStringLiteral("pavucontrol-qt")}) {
        if (!QStandardPaths::findExecutable(program).isEmpty())
            return QProcess::startDetached(program, {});
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")).isEmpty())
        return QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("sound")});
    return false;
}

} // namespace talvo
