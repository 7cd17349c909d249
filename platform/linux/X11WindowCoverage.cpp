/*
 * An application-wide event filter catches parentless windows as they show and passes them to
 * watch(), which asks the X server for their visibility events. The socket notifier then runs
 * processPendingEvents(), which finds the window by its X id in `m_windows` and updates its
 * property.
 */
#include "platform/linux/X11WindowCoverage.h"

#include "platform/WindowCoverage.h"
#include "platform/linux/X11Errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace talvo {

X11WindowCoverage::X11WindowCoverage(QByteArray displayName, QObject* parent) : QObject(parent) {
    // Off X11 `m_display` stays null, and no filter or notifier is set up.
    if (QGuiApplication::platformName() != u"xcb")
        return;
    m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display)
        return;
    // A window may be gone before its events are asked for.
    ignoreErrors(m_display);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11WindowCoverage::processPendingEvents);
    qApp->installEventFilter(this);
}

X11WindowCoverage::~X11WindowCoverage() {
    if (!m_display)
        return;
    stopIgnoringErrors(m_display);
    XCloseDisplay(m_display);
}

bool X11WindowCoverage::eventFilter(QObject* watched, QEvent* event) {
    // isWindowType() is true for QWindow objects and not for widgets, so the cast below holds.
    if (event->type() == QEvent::Show && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        if (!window->parent())
            watch(window);
    }
    return QObject::eventFilter(watched, event);
}

void X11WindowCoverage::watch(QWindow* window) {
    // The handle is tested first because winId() would create a native window where there is none.
    if (!m_display || !window || !window->handle())
        return;
    const unsigned long id = window->winId();
    // A window shown again under the same id is already watched; one whose native window was
    // recreated has a new id and is added.
    if (m_windows.value(id) == window)
        return;
    m_windows.insert(id, window);
    // This connection's own interest in the window: Qt's event mask on it stays as it is.
    XSelectInput(m_display, id, VisibilityChangeMask);
    XFlush(m_display);
}

void X11WindowCoverage::processPendingEvents() {
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != VisibilityNotify)
            continue;
        // The QPointer is null once the window is destroyed, and its entry is dropped when a late
        // event names it.
        const QPointer<QWindow> window = m_windows.value(event.xvisibility.window);
        if (!window) {
            m_windows.remove(event.xvisibility.window);
            continue;
        }
        // A partly covered window counts as visible.
        const bool covered = event.xvisibility.state == VisibilityFullyObscured;
        if (window->property(fullyCoveredProperty).toBool() != covered)
            window->setProperty(fullyCoveredProperty, covered);
    }
}

} // namespace talvo
