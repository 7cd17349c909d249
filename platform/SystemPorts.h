#pragma once

// The desktop's own implementations of the ports, one instance each for the life of the process.

namespace talvo {

class KeyboardTap;
class KeyboardSettings;
class ActiveApplicationWatcher;

/// The desktop's keyboard, or null when no supported display is reachable.
KeyboardTap* systemKeyboardTap();
KeyboardSettings& systemKeyboardSettings();
/// Reports which application becomes active; null when no supported display is reachable.
ActiveApplicationWatcher* systemActiveApplicationWatcher();

} // namespace talvo
