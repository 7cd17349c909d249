#pragma once

// Which way the trigger key is watched in a Wayland session, where no single one works on every
// desktop, and what the permission probe makes of it.

#include "platform/KeyboardAccess.h"
#include "platform/linux/DesktopSession.h"
#include "platform/linux/LinuxPermissionProbe.h"

#include <functional>
#include <optional>

namespace talvo {

enum class TriggerBackend {
    portalShortcuts, ///< the desktop portal binds the shortcut (KDE Plasma, GNOME 48 and later)
    evdev,           ///< the kernel's keyboards, for a user in the `input` group
    xwayland,        ///< XInput2 inside XWayland: keys only while an X11 window has the focus
    none,
};

/// The first that answers in `session`: the portal where it offers global shortcuts, else the
/// kernel's keyboards where one may be read, else XWayland where an X server answers. Asks
/// `keyboardsReadable` only when the portal offers none.
TriggerBackend chooseTriggerBackend(const DesktopSession& session, const std::function<bool()>& portalOffers,
                                    const std::function<bool()>& keyboardsReadable);

/// What the permission probe asks of the keys in a Wayland session: the trigger as `backend` sees it
/// and the paste through `paste` and `requestPaste`. `access` is the chosen tap's own account (the
/// portal's, the kernel's keyboards'), followed as it changes; `keyboards` what the kernel's keyboards
/// said when they were passed over, whose fix (the `input` group) is the step that makes the key seen
/// everywhere. "Allow" takes the trigger's step first where the program can take it (the portal's
/// dialog), else asks for the paste.
LinuxPermissionProbe::WaylandKeys waylandKeys(TriggerBackend backend, KeyboardAccess* access,
                                              std::optional<KeyboardAccess::Status> keyboards,
                                              std::function<InputBackendStatus()> paste,
                                              std::function<bool()> requestPaste);

} // namespace talvo
