/*
 * Tells whether a compositing manager runs by asking who owns its X selection. The constructor
 * borrows Qt's X connection, records the present state and, where XFixes is there, installs an
 * event filter for changes of owner. Both the filter and isActive() go through check(), which asks
 * the server again and emits activeChanged() only when the answer differs from m_active. Without a
 * connection, m_active stays false.
 */
#include "platform/linux/X11Compositing.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace talvo {

namespace {

// Each screen has its own selection: screen 0 gives _NET_WM_CM_S0.
QByteArray selectionName(int screen) {
    return "_NET_WM_CM_S" + QByteArray::number(screen);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool hasOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    if (selection == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

} // namespace

X11Compositing::X11Compositing() {
    // The interface is null when Qt runs on another platform, such as Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    Display* display = x11->display();
    m_screen = display ? DefaultScreen(display) : 0;
    m_selection = internAtom(m_connection, selectionName(m_screen));
    m_active = hasOwner(m_connection, m_selection);
    int errorBase = 0;
    if (display && XFixesQueryExtension(display, &m_fixesEventBase, &errorBase)) {
        // The two further masks report an owner that loses the selection because its window or its
        // connection is gone, as after a crash.
        XFixesSelectSelectionInput(display, RootWindow(display, m_screen), Atom(m_selection),
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(display);
        QCoreApplication::instance()->installNativeEventFilter(this);
    } else {
        // Switches the filter off; isActive() still finds the state by asking.
        m_fixesEventBase = -1;
    }
}

// The base class takes the filter off the application when it is destroyed.
X11Compositing::~X11Compositing() = default;

bool X11Compositing::compositorRunning(xcb_connection_t* connection, int screen) {
    return connection && hasOwner(connection, internAtom(connection, selectionName(screen)));
}

// May emit activeChanged() before it returns, if the owner changed unnoticed.
bool X11Compositing::isActive() {
    check();
    return m_active;
}

// The connection ends with `context`. The handler hears of later changes, not of the present
// state.
void X11Compositing::watch(QObject* context, Handler handler) {
    connect(this, &X11Compositing::activeChanged, context, std::move(handler));
}

bool X11Compositing::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_fixesEventBase < 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != m_fixesEventBase + XFixesSelectionNotify)
        return false;
    // The event's selection, after its window and owner: the wire layout of XFixesSelectionNotify.
    struct OwnerNotice {
        quint8 responseType, subtype;
        quint16 sequence;
        quint32 window, owner, selection;
    };
    // The notice serves only as a prompt: check() asks for the current owner, as the one named
    // here may already be outdated.
    if (static_cast<const OwnerNotice*>(message)->selection == m_selection)
        check();
    // Others (Qt follows the clipboard's owner the same way) still see it.
    return false;
}

void X11Compositing::check() {
    if (!m_connection)
        return;
    const bool active = hasOwner(m_connection, m_selection);
    // One compositor taking over from another changes the owner but not the answer, so nothing is
    // emitted.
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged(active);
}

} // namespace talvo
