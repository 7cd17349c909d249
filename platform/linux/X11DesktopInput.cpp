/*
 * Raises another program's window and types the paste shortcut through one X connection, opened on
 * first use and kept until destruction. Both actions call open() first, which registers the
 * connection with ignoreErrors(), so a window that vanishes between two requests costs a failed
 * call and not the process. activate() looks the window up by process id and sends a request,
 * while postPaste() names no window: its keys go wherever the focus is at that moment.
 * displaySupportsInput() probes with a short-lived connection and leaves no state behind.
 */
#include "platform/linux/X11DesktopInput.h"

#include "platform/linux/X11Errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace talvo {

namespace {

// Null makes XOpenDisplay take the display from $DISPLAY.
const char* nameOrNull(const QByteArray& name) {
    return name.isEmpty() ? nullptr : name.constData();
}

} // namespace

X11DesktopInput::X11DesktopInput(QByteArray displayName) : m_displayName(std::move(displayName)) {}

X11DesktopInput::~X11DesktopInput() {
    if (m_display) {
        // Deregister while the pointer is still valid: a later connection could get the same
        // address and would inherit the silence.
        stopIgnoringErrors(m_display);
        XCloseDisplay(m_display);
    }
}

bool X11DesktopInput::open() {
    if (m_display)
        return true;
    m_display = XOpenDisplay(nameOrNull(m_displayName));
    if (m_display)
        ignoreErrors(m_display);
    return m_display != nullptr;
}

bool X11DesktopInput::displaySupportsInput(const QByteArray& displayName) {
    Display* dpy = XOpenDisplay(nameOrNull(displayName));
    if (!dpy)
        return false;
    int opcode = 0, event = 0, error = 0;
    bool ok = XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error);
    if (ok) {
        // The call reads these as the version wanted, 2.0, and overwrites them with what the
        // server offers.
        int major = 2, minor = 0;
        ok = XIQueryVersion(dpy, &major, &minor) == Success;
    }
    int major = 0, minor = 0;
    ok = ok && XTestQueryExtension(dpy, &event, &error, &major, &minor);
    XCloseDisplay(dpy);
    return ok;
}

unsigned long X11DesktopInput::windowOf(qint64 pid) {
    const Window root = DefaultRootWindow(m_display);
    const Atom stacking = XInternAtom(m_display, "_NET_CLIENT_LIST_STACKING", False);
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property still returns Success but leaves `data` null, so both are tested. The
    // length counts 32-bit units, here up to 4096 windows.
    if (XGetWindowProperty(m_display, root, stacking, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return 0;
    // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so a 32-bit pointer
    // type would misread the list.
    const auto* windows = reinterpret_cast<const unsigned long*>(data);
    unsigned long found = 0;
    // Bottom to top: the last match is the window the user saw last.
    for (unsigned long i = count; i-- > 0 && !found;) {
        unsigned char* pidData = nullptr;
        unsigned long n = 0;
        // A window without the property gives n == 0 and one closed meanwhile gives an error
        // status; either way the search goes on.
        if (XGetWindowProperty(m_display, windows[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &pidData) == Success &&
            pidData && n == 1 && qint64(*reinterpret_cast<const unsigned long*>(pidData)) == pid)
            found = windows[i];
        if (pidData)
            XFree(pidData);
    }
    XFree(data);
    return found;
}

bool X11DesktopInput::activate(const RunningApplication& app) {
    if (!open())
        return false;
    const unsigned long window = windowOf(app.pid);
    if (!window)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    // True from this method means the request was sent; the window manager may still refuse it or
    // act later.
    XSendEvent(m_display, DefaultRootWindow(m_display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(m_display);
    return true;
}

void X11DesktopInput::postPaste(bool terminal) {
    if (!open())
        return;
    const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(m_display, XK_v);
    // Keycode 0 means the layout has no key for that symbol. Checking before the first press
    // avoids sending half a shortcut. Shift matters only for terminals, which paste with
    // Ctrl+Shift+V.
    if (!control || !v || (terminal && !shift))
        return;
    // Each press has its release, in reverse order, so no modifier stays down after the paste.
    XTestFakeKeyEvent(m_display, control, True, CurrentTime);
    if (terminal)
        XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_display, v, True, CurrentTime);
    XTestFakeKeyEvent(m_display, v, False, CurrentTime);
    if (terminal)
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    XTestFakeKeyEvent(m_display, control, False, CurrentTime);
    XFlush(m_display);
}

} // namespace talvo
