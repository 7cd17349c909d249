#pragma once

// One way of typing the paste shortcut into the focused window of a Wayland desktop (the desktop
// portal's remote keyboard, a uinput keyboard, the compositor's virtual-keyboard protocol). Each says
// whether it works; WaylandDesktopInput uses the first that does. Main thread only.

#include "platform/InputBackendStatus.h"

namespace talvo {

class PasteKeys {
public:
    virtual ~PasteKeys() = default;
    virtual InputBackendStatus status() const = 0;
    /// Types Control+V, or Control+Shift+V for a terminal, into the focused window.
    virtual void postPaste(bool terminal) = 0;
    /// Asks the desktop for what this way still needs (the user's consent); false when there is
    /// nothing to ask.
    virtual bool request() { return false; }
};

/// Keys of the paste shortcut as evdev key codes, which uinput and the virtual keyboard both take.
namespace pastekey {
constexpr unsigned leftControl = 29;
constexpr unsigned leftShift = 42;
constexpr unsigned v = 47;
} // namespace pastekey

} // namespace talvo
