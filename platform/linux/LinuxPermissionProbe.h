#pragma once

// What "allowed" means on a Linux desktop: the sound server has a microphone, or a monitor of its
// output; a speech model is installed; the X display lets keys be watched and posted. None of these
// has a prompt of its own.

#include "platform/PermissionProbe.h"
#include "platform/SoundServer.h"

#include <QStringList>

#include <memory>

namespace talvo {

class LinuxPermissionProbe : public PermissionProbe {
public:
    /// `speechModelFolders`: any one of them existing means a recogniser can run.
    LinuxPermissionProbe(std::shared_ptr<SoundServer> sound, QStringList speechModelFolders);

    Status microphoneStatus() override;
    Status speechStatus() override;
    bool accessibilityTrusted() override;
    bool screenCaptureAllowed() override;
    bool requestMicrophoneAccess() override { return true; }
    bool openSettings(const QString& url) override;

private:
    std::shared_ptr<SoundServer> m_sound;
    QStringList m_speechModelFolders;
    // Display probes open a connection; a display that once answered is not asked again.
    bool m_inputSupported = false;
};

} // namespace talvo
