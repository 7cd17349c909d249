#pragma once

// The desktop's own implementations of the ports, one instance each for the life of the process.

namespace talvo {

class KeyboardTap;
class KeyboardSettings;
class ActiveApplicationWatcher;
class Pasteboard;
class FocusedTextReader;
class DesktopInput;
class PermissionProbe;
class WidgetCenter;
class FileManager;

/// The desktop's keyboard, or null when no supported display is reachable.
KeyboardTap* systemKeyboardTap();
KeyboardSettings& systemKeyboardSettings();
/// Reports which application becomes active; null when no supported display is reachable.
ActiveApplicationWatcher* systemActiveApplicationWatcher();
/// The clipboard; needs a running QGuiApplication.
Pasteboard& systemPasteboard();
/// The focused text field through the accessibility bus; null when no bus can be reached.
FocusedTextReader* systemFocusedTextReader();
/// Window activation and posted keys; null when no supported display is reachable.
DesktopInput* systemDesktopInput();
PermissionProbe& systemPermissionProbe();
/// Tells the widgets program to reload.
WidgetCenter& systemWidgetCenter();
/// Shows files in the desktop's file manager.
FileManager& systemFileManager();

} // namespace talvo
