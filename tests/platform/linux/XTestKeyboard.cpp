#include "platform/linux/XTestKeyboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XTestKeyboard::XTestKeyboard(const QByteArray& displayName)
    : m_display(XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData())) {}

XTestKeyboard::~XTestKeyboard() {
    if (!m_display)
        return;
    // The server keeps a key pressed through this connection down after it closes: a test that ended
    // with a key held would leave it held for every later test on the same server.
    for (const int code : std::as_const(m_held))
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XCloseDisplay(m_display);
}

int XTestKeyboard::keycode(const QByteArray& keysymName) const {
    const KeySym sym = XStringToKeysym(keysymName.constData());
    return sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
}

void XTestKeyboard::key(const QByteArray& keysymName, bool press) {
    const int code = keycode(keysymName);
    if (press)
        m_held.insert(code);
    else
        m_held.remove(code);
    XTestFakeKeyEvent(m_display, code, press ? True : False, CurrentTime);
    XSync(m_display, False);
}

void XTestKeyboard::announceActiveWindow(unsigned long window) {
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    XChangeProperty(m_display, DefaultRootWindow(m_display), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&window), 1);
    XSync(m_display, False);
}
