#include "platform/linux/X11KeyboardTap.h"

#include "platform/linux/X11Errors.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstring>

namespace talvo {

namespace {

KeyTranslator::Role roleFor(KeySym sym, const char* keyName) {
    using R = KeyTranslator::Role;
    switch (sym) {
    case XK_Shift_L:
        return R::shiftLeft;
    case XK_Shift_R:
        return R::shiftRight;
    case XK_Control_L:
        return R::controlLeft;
    case XK_Control_R:
        return R::controlRight;
    case XK_Alt_L:
    case XK_Meta_L:
        return R::altLeft;
    case XK_Alt_R:
    case XK_Meta_R:
        return R::altRight;
    case XK_Super_L:
        return R::superLeft;
    case XK_Super_R:
        return R::superRight;
    case XK_Caps_Lock:
        return R::capsLock;
    case XK_Menu:
    case 0x1008FF2B: // XF86WakeUp, what the Fn key sends where the keyboard reports it
        return R::fnKey;
    case XK_Return:
        return R::returnKey;
    case XK_KP_Enter:
        return R::keypadEnter;
    case XK_Escape:
        return R::escape;
    case XK_ISO_Level3_Shift:
        // AltGr layouts put this on the right Alt key.
        return std::strncmp(keyName, "RALT", 4) == 0 ? R::altRight : R::otherModifier;
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_Num_Lock:
    case XK_ISO_Level5_Shift:
    case XK_Mode_switch:
        return R::otherModifier;
    default:
        return R::other;
    }
}

} // namespace

X11KeyboardTap::X11KeyboardTap(QByteArray displayName, QObject* parent)
    : QObject(parent), m_displayName(std::move(displayName)) {}

X11KeyboardTap::~X11KeyboardTap() {
    if (m_display) {
        delete m_notifier;
        delete m_grabNotifier;
        stopIgnoringErrors(m_grabDisplay);
        stopIgnoringErrors(m_display);
        XCloseDisplay(m_grabDisplay);
        XCloseDisplay(m_display);
    }
}

bool X11KeyboardTap::install(Handler handler) {
    if (m_display)
        return true;
    const char* name = m_displayName.isEmpty() ? nullptr : m_displayName.constData();
    Display* dpy = XOpenDisplay(name);
    if (!dpy)
        return false;
    int event = 0, error = 0, xkbOpcode = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    int major = 2, minor = 2;
    if (!XQueryExtension(dpy, "XInputExtension", &m_xiOpcode, &event, &error) ||
        XIQueryVersion(dpy, &major, &minor) != Success || major < 2 ||
        !XkbQueryExtension(dpy, &xkbOpcode, &m_xkbEventBase, &error, &xkbMajor, &xkbMinor)) {
        XCloseDisplay(dpy);
        return false;
    }
    Display* grabDpy = XOpenDisplay(name);
    if (!grabDpy) {
        XCloseDisplay(dpy);
        return false;
    }
    ignoreErrors(dpy);
    ignoreErrors(grabDpy);
    m_grabDisplay = grabDpy;
    m_display = dpy;
    m_root = DefaultRootWindow(dpy);
    m_handler = std::move(handler);

    unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maskBits, XI_RawKeyPress);
    XISetMask(maskBits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(maskBits)), maskBits};
    XISelectEvents(dpy, m_root, &mask, 1);
    XkbSelectEvents(dpy, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    loadKeymap(KeymapLoad::first);

    m_notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyboardTap::processPendingEvents);
    // The grabbed keys' own events arrive on the grab connection; the raw events already told us.
    m_grabNotifier = new QSocketNotifier(ConnectionNumber(grabDpy), QSocketNotifier::Read, this);
    connect(m_grabNotifier, &QSocketNotifier::activated, this, [this] {
        while (XPending(m_grabDisplay)) {
            XEvent ev;
            XNextEvent(m_grabDisplay, &ev);
        }
    });
    XFlush(dpy);
    return true;
}

void X11KeyboardTap::loadKeymap(KeymapLoad load) {
    const unsigned grabs = m_grabs;
    if (grabs)
        setGrabs(0);
    if (load == KeymapLoad::first)
        m_translator.clear();
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(m_display, &minCode, &maxCode);
    XkbDescPtr xkb = XkbGetMap(m_display, 0, XkbUseCoreKbd);
    if (xkb)
        XkbGetNames(m_display, XkbKeyNamesMask, xkb);
    for (int code = 0; code < m_translator.keyCount(); ++code) {
        if (code < minCode || code > maxCode) {
            m_translator.setRole(code, KeyTranslator::Role::other);
            continue;
        }
        const KeySym sym = XkbKeycodeToKeysym(m_display, KeyCode(code), 0, 0);
        char name[XkbKeyNameLength + 1] = {};
        if (xkb && xkb->names && xkb->names->keys)
            std::memcpy(name, xkb->names->keys[code].name, XkbKeyNameLength);
        m_translator.setRole(code, roleFor(sym, name));
    }
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);

    // Keys already down when watching starts count as held, so their release is no surprise. A reload
    // keeps what the raw events said instead: the server announces a keyboard switch before the press
    // that caused it, and the server's key state already shows that key down, so asking it would turn
    // the press still queued into a repeat and lose it.
    if (load == KeymapLoad::first) {
        char keys[32] = {};
        XQueryKeymap(m_display, keys);
        for (int code = 0; code < m_translator.keyCount(); ++code)
            m_translator.setHeld(code, (keys[code / 8] >> (code % 8)) & 1);
    }
    if (grabs)
        setGrabs(grabs);
    // The round trips above may have read events into Xlib's queue, where the socket no longer shows them.
    QMetaObject::invokeMethod(this, &X11KeyboardTap::processPendingEvents, Qt::QueuedConnection);
}

void X11KeyboardTap::processPendingEvents() {
    if (!m_display)
        return;
    while (XPending(m_display)) {
        XEvent ev;
        XNextEvent(m_display, &ev);
        if (ev.type == m_xkbEventBase) {
            const auto* xkbEvent = reinterpret_cast<XkbAnyEvent*>(&ev);
            if (xkbEvent->xkb_type == XkbNewKeyboardNotify || xkbEvent->xkb_type == XkbMapNotify)
                loadKeymap(KeymapLoad::reload);
            continue;
        }
        if (ev.type != GenericEvent || ev.xcookie.extension != m_xiOpcode)
            continue;
        if (!XGetEventData(m_display, &ev.xcookie))
            continue;
        if (ev.xcookie.evtype == XI_RawKeyPress || ev.xcookie.evtype == XI_RawKeyRelease) {
            const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
            KeyEventType type;
            KeyEvent keyEvent;
            const bool press = ev.xcookie.evtype == XI_RawKeyPress;
            if (m_translator.translate(raw->detail, press, raw->flags & XIKeyRepeat, type, keyEvent) &&
                m_handler) {
                keyEvent.time = quint32(raw->time);
                m_handler(type, keyEvent);
            }
        }
        XFreeEventData(m_display, &ev.xcookie);
    }
}

QList<int> X11KeyboardTap::keycodesFor(unsigned grab) const {
    using R = KeyTranslator::Role;
    switch (grab) {
    case fnKey:
        return m_translator.keycodes(R::fnKey);
    case escapeKey:
        return m_translator.keycodes(R::escape);
    case returnKeys:
        return m_translator.keycodes(R::returnKey) + m_translator.keycodes(R::keypadEnter);
    default:
        return {};
    }
}

bool X11KeyboardTap::grabKeys(const QList<int>& keycodes, bool grab) {
    bool all = true;
    for (int code : keycodes) {
        if (grab) {
            // The key on its own first: another client holding it (BadAccess) keeps it from us.
            XSync(m_grabDisplay, False);
            takeLastError(m_grabDisplay);
            XGrabKey(m_grabDisplay, code, 0, m_root, False, GrabModeAsync, GrabModeAsync);
            XSync(m_grabDisplay, False);
            if (takeLastError(m_grabDisplay) == BadAccess)
                all = false;
            // One grab per modifier combination: with AnyModifier the server refuses the whole grab
            // when the window manager holds any combination (Alt+Escape, say), and that one stays its.
            for (unsigned modifiers = 1; modifiers <= 0xFF; ++modifiers)
                XGrabKey(m_grabDisplay, code, modifiers, m_root, False, GrabModeAsync, GrabModeAsync);
        } else {
            XUngrabKey(m_grabDisplay, code, AnyModifier, m_root);
        }
    }
    return all;
}

void X11KeyboardTap::setGrabs(unsigned grabs) {
    if (!m_display)
        return;
    for (unsigned bit : {unsigned(fnKey), unsigned(escapeKey), unsigned(returnKeys)}) {
        const bool want = grabs & bit;
        if (want != bool(m_grabs & bit)) {
            const bool kept = grabKeys(keycodesFor(bit), want);
            m_refused = want && !kept ? m_refused | bit : m_refused & ~bit;
        }
    }
    m_grabs = grabs;
    // A grab must be in force before the next key arrives, so wait for the server to take it. The
    // grabbed key events that come to that connection are dropped there.
    XSync(m_grabDisplay, True);
}

void X11KeyboardTap::retryGrabs() {
    if (!m_display)
        return;
    const unsigned grabs = m_grabs;
    setGrabs(0);
    setGrabs(grabs);
}

} // namespace talvo
