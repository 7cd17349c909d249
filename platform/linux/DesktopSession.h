#pragma once

// Which kind of session the program runs in, from the variables the desktop sets and from what
// answers: an X11 session, or a Wayland session (with XWayland or without), and which compositor, so
// DesktopPorts can pick each port's implementation.

#include <QByteArray>
#include <QString>

#include <functional>

namespace talvo {

struct DesktopSession {
    enum class Kind { none, x11, wayland };
    enum class Compositor { unknown, gnome, kde, wlroots };

    Kind kind = Kind::none;
    Compositor compositor = Compositor::unknown;
    /// An X server answers: the session's own, or XWayland's inside a Wayland session.
    bool hasXDisplay = false;

    /// What the variables of `environment` and the two probes say. `environment` reads one variable
    /// (empty when unset); the probes answer whether a Wayland compositor or an X server answers.
    static DesktopSession detect(const std::function<QByteArray(const char*)>& environment,
                                 const std::function<bool()>& waylandAnswers,
                                 const std::function<bool()>& xAnswers);
    /// The session this process runs in.
    static DesktopSession current();
};

/// In a Wayland session with XWayland, the program's own windows go through XWayland unless the user
/// chose Qt's platform: the heads-up display and the mini recorder may then float above other windows
/// and place themselves, which Wayland leaves to the compositor. Call before the QGuiApplication.
void preferXWaylandForOwnWindows();

} // namespace talvo
