#pragma once

// The desktop's own implementations of the ports, made once by the composition root and handed from
// there to what uses them; nothing else makes or fetches them. Main thread only.

#include "platform/linux/DesktopSession.h"

#include <QStringList>

#include <memory>

namespace talvo {

class ActiveApplicationWatcher;
class Compositing;
class DesktopInput;
class FileManager;
class FocusedTextReader;
class KeyboardAccess;
class KeyboardSettings;
class KeyboardTap;
class Pasteboard;
class PortalRemoteDesktop;
class PermissionProbe;
class SoundServer;
class SpeechAnalyzerPort;
class WidgetCenter;

class DesktopPorts {
public:
    /// Makes each port over the session's display, buses and sound server: the X11 implementations in
    /// an X11 session, the Wayland ones where the session is Wayland. Needs a QGuiApplication.
    DesktopPorts();

    /// The kind of session the ports were chosen for.
    DesktopSession session;
    ~DesktopPorts();
    DesktopPorts(const DesktopPorts&) = delete;
    DesktopPorts& operator=(const DesktopPorts&) = delete;

    std::shared_ptr<SoundServer> soundServer;
    std::shared_ptr<SpeechAnalyzerPort> speechAnalyzer;
    /// The desktop's keyboard; null when no supported display is reachable. In a Wayland session the
    /// desktop portal's shortcuts, else the kernel's keyboards, else XWayland's.
    std::unique_ptr<KeyboardTap> keyboardTap;
    /// The tap's own account of whether it sees the trigger key and which key the desktop bound, where
    /// the tap gives one (the portal's, the kernel's keyboards'); null elsewhere. Owned by `keyboardTap`.
    KeyboardAccess* keyboardAccess = nullptr;
    std::unique_ptr<KeyboardSettings> keyboardSettings;
    /// Reports which application becomes active; null when no supported display is reachable.
    std::unique_ptr<ActiveApplicationWatcher> activeApplications;
    /// The clipboard.
    std::unique_ptr<Pasteboard> pasteboard;
    /// The focused text field through the accessibility bus; null when no bus can be reached.
    std::unique_ptr<FocusedTextReader> focusedText;
    /// Window activation and posted keys; null when no supported display is reachable.
    std::unique_ptr<DesktopInput> input;
    std::unique_ptr<PermissionProbe> permissionProbe;
    /// Tells the widgets program to reload.
    std::unique_ptr<WidgetCenter> widgetCenter;
    /// Shows files in the desktop's file manager.
    std::unique_ptr<FileManager> fileManager;
    /// Whether a compositing manager runs, so translucent windows blend; reports none without a display.
    std::unique_ptr<Compositing> compositing;
    /// The desktop portal's remote keyboard, one of the ways `input` types in a Wayland session; null
    /// elsewhere. Owned by `input`. It keeps what the user allowed in the settings (setMemory).
    PortalRemoteDesktop* remoteKeyboard = nullptr;

private:
    void makeWaylandPorts(const QStringList& speechModels);
};

} // namespace talvo
