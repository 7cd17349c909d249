/*
 * Asks the window manager to keep a window above the others, on every desktop and out of the
 * taskbar and pager. keepAboveEverywhere() resolves the atoms on Qt's own connection, queues three
 * client messages through askWindowManager() and flushes them together at the end.
 */
#include "platform/linux/X11FloatingWindows.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace talvo {

namespace {

// A client message to the root window, as EWMH has applications ask the window manager for a change.
void askWindowManager(Display* display, Window window, Atom type, long d0, long d1, long d2 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = d0;
    event.xclient.data.l[1] = d1;
    event.xclient.data.l[2] = d2;
    event.xclient.data.l[3] = 1; // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

void X11FloatingWindows::keepAboveEverywhere(quintptr windowId) {
    // The interface is null when Qt runs on another platform, such as Wayland, and the call then
    // does nothing.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !windowId)
        return;
    const auto window = Window(windowId);
    const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    const Atom state = atom("_NET_WM_STATE");
    // _NET_WM_STATE_ADD in EWMH. One state message carries at most two states, so the four states
    // take two messages.
    constexpr long add = 1;
    askWindowManager(display, window, state, add, long(atom("_NET_WM_STATE_ABOVE")),
                     long(atom("_NET_WM_STATE_STICKY")));
    askWindowManager(display, window, state, add, long(atom("_NET_WM_STATE_SKIP_TASKBAR")),
                     long(atom("_NET_WM_STATE_SKIP_PAGER")));
    // Every desktop: 0xFFFFFFFF.
    askWindowManager(display, window, atom("_NET_WM_DESKTOP"), 0xFFFFFFFFL, 1);
    // XSendEvent only fills Xlib's output buffer; without this the requests could wait there.
    XFlush(display);
}

} // namespace talvo
