#include "platform/linux/X11FloatingWindows.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace talvo {

namespace {

// A client message to the root window, as EWMH has applications ask the window manager for a change.
void askWindowManager(Display* display, Window window, long type, long d0, long d1, long d2 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = d0;
    event.xclient.data.l[1] = d1;
    event.xclient.data.l[2] = d2;
    event.xclient.data.l[3] = 1; // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

void askForStatesOnEveryDesktop(quintptr windowId, std::initializer_list<const char*> states) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !windowId)
        return;
    const auto window = Window(windowId);
    const auto atom = [display](const char* name) { return long(XInternAtom(display, name, False)); };
    constexpr long add = 1;
    // A message carries at most two states.
    const auto* names = states.begin();
    for (size_t i = 0; i < states.size(); i += 2) {
        askWindowManager(display, window, atom("_NET_WM_STATE"), add, atom(names[i]),
                         i + 1 < states.size() ? atom(names[i + 1]) : 0);
    }
    // Every desktop: 0xFFFFFFFF.
    askWindowManager(display, window, atom("_NET_WM_DESKTOP"), 0xFFFFFFFFL, 1);
    XFlush(display);
}

void X11FloatingWindows::keepAboveEverywhere(quintptr windowId) {
    askForStatesOnEveryDesktop(windowId, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                                          "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

} // namespace talvo
