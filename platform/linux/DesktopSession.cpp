/*
 * Works out the session by checking environment variables first and then trying the servers they
 * name. detect holds the rules and takes its variables and probes as functions; current supplies
 * the real ones. preferXWaylandForOwnWindows acts on that result by setting a variable Qt reads at
 * start-up.
 */
#include "platform/linux/DesktopSession.h"

#include <QList>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <wayland-client.h>

namespace talvo {

namespace {

// Unknown names are passed over: "Budgie:GNOME" is lowered and split, "budgie" matches nothing and
// "gnome" decides. An empty list gives unknown.
DesktopSession::Compositor compositorNamed(const QByteArray& currentDesktop) {
    // XDG_CURRENT_DESKTOP is a colon-separated list, most specific first.
    for (const QByteArray& name : currentDesktop.toLower().split(':')) {
        if (name == "gnome" || name == "ubuntu" || name == "gnome-classic")
            return DesktopSession::Compositor::gnome;
        if (name == "kde")
            return DesktopSession::Compositor::kde;
        if (name == "sway" || name == "hyprland" || name == "river" || name == "wayfire" || name == "labwc")
            return DesktopSession::Compositor::wlroots;
    }
    return DesktopSession::Compositor::unknown;
}

} // namespace

DesktopSession DesktopSession::detect(const std::function<QByteArray(const char*)>& environment,
                                      const std::function<bool()>& waylandAnswers,
                                      const std::function<bool()>& xAnswers) {
    DesktopSession session;
    const QByteArray type = environment("XDG_SESSION_TYPE").toLower();
    const bool waylandNamed = !environment("WAYLAND_DISPLAY").isEmpty();
    const bool xNamed = !environment("DISPLAY").isEmpty();
    // The X server is tried even in a Wayland session, since XWayland counts here; without DISPLAY
    // the probe is not run.
    session.hasXDisplay = xNamed && xAnswers();
    // A session that says it is X11 is, whatever a stray WAYLAND_DISPLAY says; otherwise a compositor
    // that answers makes it Wayland.
    if (type != "x11" && waylandNamed && waylandAnswers())
        session.kind = Kind::wayland;
    else if (session.hasXDisplay)
        session.kind = Kind::x11;
    if (session.kind == Kind::wayland) {
        session.compositor = compositorNamed(environment("XDG_CURRENT_DESKTOP"));
        // SWAYSOCK is only a second hint, so a desktop recognised by name keeps its own value.
        if (session.compositor == Compositor::unknown && !environment("SWAYSOCK").isEmpty())
            session.compositor = Compositor::wlroots;
    }
    return session;
}

DesktopSession DesktopSession::current() {
    return detect([](const char* name) { return qgetenv(name); },
                  [] {
                      // A null name makes the library follow WAYLAND_DISPLAY. The connection is
                      // closed at once; only whether it succeeded matters.
                      wl_display* display = wl_display_connect(nullptr);
                      if (display)
                          wl_display_disconnect(display);
                      return display != nullptr;
                  },
                  [] {
                      Display* display = XOpenDisplay(nullptr);
                      if (display)
                          XCloseDisplay(display);
                      return display != nullptr;
                  });
}

void preferXWaylandForOwnWindows() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    // Detection needs no Qt application object, so it can run before one exists.
    const DesktopSession session = DesktopSession::current();
    if (session.kind == DesktopSession::Kind::wayland && session.hasXDisplay)
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace talvo
