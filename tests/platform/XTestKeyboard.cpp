/*
 * Types keys into the X server that $DISPLAY names, over one connection held for the object's
 * lifetime, and waits after each event until the server has handled it.
 */
#include "XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XTestKeyboard::XTestKeyboard() : m_display(XOpenDisplay(nullptr)) {}

XTestKeyboard::~XTestKeyboard() {
    if (m_display)
        XCloseDisplay(m_display);
}

int XTestKeyboard::keycode(const QByteArray& keysymName) const {
    const KeySym sym = XStringToKeysym(keysymName.constData());
    return sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
}

void XTestKeyboard::key(const QByteArray& keysymName, bool press) {
    XTestFakeKeyEvent(m_display, keycode(keysymName), press ? True : False, CurrentTime);
    XSync(m_display, False);
}
