#pragma once

// What "allowed" means on a Linux desktop: the sound server has a microphone, or a monitor of its
// output; a speech model is installed; the X display lets keys be watched and posted, or in a Wayland
// session, a way to watch the trigger key and a way to type the paste work. Only the desktop portal's
// remote keyboard has a prompt of its own.

#include "platform/InputBackendStatus.h"
#include "platform/PermissionProbe.h"
#include "platform/SoundServer.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class LinuxPermissionProbe : public PermissionProbe {
public:
    /// In a Wayland session the key ports say for themselves whether they work.
    struct WaylandKeys {
        std::function<InputBackendStatus()> trigger;
        std::function<InputBackendStatus()> paste;
        /// Asks the desktop for what the key or the paste still needs (its own dialog); false when
        /// there is nothing to ask.
        std::function<bool()> request;
        /// The trigger monitor is armed even while `trigger` does not work: XWayland's keys are seen
        /// over X11 windows, and a tap that binds the desktop's shortcut or awaits a readable keyboard
        /// starts doing so once armed.
        bool armMonitor = false;
    };

    /// `speechModelFolders`: any one of them existing means a recogniser can run. Without `wayland`,
    /// keys are watched and posted through the X display.
    LinuxPermissionProbe(std::shared_ptr<SoundServer> sound, QStringList speechModelFolders,
                         std::optional<WaylandKeys> wayland = std::nullopt);

    Status microphoneStatus() override;
    Status speechStatus() override;
    bool accessibilityTrusted() override;
    bool canWatchKeys() override;
    bool canPostKeys() override;
    QString accessibilityProblem() override;
    bool screenCaptureAllowed() override;
    bool requestMicrophoneAccess() override { return true; }
    bool openSettings(const QString& url) override;

private:
    std::shared_ptr<SoundServer> m_sound;
    QStringList m_speechModelFolders;
    std::optional<WaylandKeys> m_wayland;
    // Display probes open a connection; a display that once answered is not asked again.
    bool m_inputSupported = false;
};

} // namespace talvo
