/*
 * Follows which application is in front on an X display and describes it. open() connects on first
 * need, so frontmost() works without start(); start() adds the handler and a socket notifier that
 * runs processPendingEvents(). That drains the events, asks frontmost() once if the active window
 * changed, and calls the handler when the process differs from m_lastPid. describe() turns window
 * properties into a name and an identifier, with windowProperty() doing the raw reads.
 */
#include "platform/linux/X11ActiveWindowWatcher.h"

#include "platform/linux/X11Errors.h"

#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace talvo {

X11ActiveWindowWatcher::X11ActiveWindowWatcher(QByteArray displayName, QObject* parent)
    : QObject(parent), m_displayName(std::move(displayName)) {}

X11ActiveWindowWatcher::~X11ActiveWindowWatcher() {
    if (m_display) {
        // The notifier must go before XCloseDisplay closes the socket it watches.
        delete m_notifier;
        stopIgnoringErrors(m_display);
        XCloseDisplay(m_display);
    }
}

bool X11ActiveWindowWatcher::open() {
    if (m_display)
        return true;
    m_display = XOpenDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
    if (!m_display)
        return false;
    // The active window may be gone before its properties are read.
    ignoreErrors(m_display);
    m_root = DefaultRootWindow(m_display);
    // False creates the atom if it does not exist yet, so events can be compared with it even
    // before a window manager sets the property.
    m_activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    return true;
}

bool X11ActiveWindowWatcher::start(Handler handler) {
    if (!open())
        return false;
    m_handler = std::move(handler);
    // A second start() replaces the handler but keeps the one notifier.
    if (!m_notifier) {
        XSelectInput(m_display, m_root, PropertyChangeMask);
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11ActiveWindowWatcher::processPendingEvents);
        XFlush(m_display);
    }
    return true;
}

void X11ActiveWindowWatcher::processPendingEvents() {
    // Several changes in one batch lead to a single look at the window that is active now.
    bool activeChanged = false;
    while (XPending(m_display)) {
        XEvent ev;
        XNextEvent(m_display, &ev);
        if (ev.type == PropertyNotify && ev.xproperty.atom == m_activeAtom)
            activeChanged = true;
    }
    if (!activeChanged || !m_handler)
        return;
    const auto app = frontmost();
    // Focus moving between windows of one application is no activation.
    if (!app || app->pid == m_lastPid)
        return;
    // Stored before the handler runs, so a pass nested inside it does not report the same process
    // twice.
    m_lastPid = app->pid;
    m_handler(*app);
    // Waiting for replies can move events from the socket into Xlib's queue, where the notifier
    // does not see them, so another pass is queued.
    if (m_notifier && XPending(m_display))
        QMetaObject::invokeMethod(this, &X11ActiveWindowWatcher::processPendingEvents, Qt::QueuedConnection);
}

QByteArray X11ActiveWindowWatcher::windowProperty(unsigned long window, const char* name,
                                                  unsigned long type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(m_display, name, False);
    // Reads at most 1024 units of four bytes, that is 4096 bytes. A property of another type comes
    // back with no items, and so as an empty array.
    if (XGetWindowProperty(m_display, window, atom, 0, 1024, False, type, &actualType, &format, &count,
                           &after, &data) != Success ||
        !data)
        return {};
    // Xlib hands 32-bit items as longs.
    const int itemSize = format == 32 ? int(sizeof(long)) : format / 8;
    QByteArray out(reinterpret_cast<const char*>(data), int(count) * itemSize);
    XFree(data);
    return out;
}

std::optional<RunningApplication> X11ActiveWindowWatcher::frontmost() {
    if (!open())
        return std::nullopt;
    const QByteArray active = windowProperty(m_root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.size() < int(sizeof(long)))
        return std::nullopt;
    const auto window = *reinterpret_cast<const unsigned long*>(active.constData());
    // Window 0 is how a window manager says that no window is active.
    if (!window)
        return std::nullopt;
    return describe(window);
}

std::optional<RunningApplication> X11ActiveWindowWatcher::describe(unsigned long window) {
    RunningApplication app;
    const QByteArray pid = windowProperty(window, "_NET_WM_PID", XA_CARDINAL);
    if (pid.size() >= int(sizeof(long)))
        app.pid = qint64(*reinterpret_cast<const unsigned long*>(pid.constData()));

    // WM_CLASS is "instance\0class\0".
    const QList<QByteArray> wmClass = windowProperty(window, "WM_CLASS", XA_STRING).split('\0');
    // An instance "term" with class "Term" splits into "term", "Term" and an empty tail. If there
    // is no second part, the instance serves as the class.
    const QString instance = wmClass.size() > 0 ? QString::fromLatin1(wmClass[0]) : QString();
    const QString className = wmClass.size() > 1 ? QString::fromLatin1(wmClass[1]) : instance;
    if (!app.pid && className.isEmpty())
        return std::nullopt;

    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    QString desktopName;
    // An identifier set by the application itself comes before a guess from its class, and the
    // first that is not empty wins.
    for (const char* property : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"}) {
        const QString id =
            QString::fromUtf8(windowProperty(window, property, utf8)).section(QLatin1Char('\0'), 0, 0);
        if (!id.isEmpty()) {
            app.bundleID = id;
            break;
        }
    }
    if (!app.bundleID && !className.isEmpty()) {
        if (const auto match = m_desktopFiles.find(className, {instance, className, className.toLower()})) {
            app.bundleID = match->id;
            desktopName = match->name;
        }
    }
    // An identifier read from a property has brought no name so far, so it is looked up; failing
    // that, the class is shown.
    if (app.bundleID && desktopName.isEmpty())
        desktopName = DesktopFileIndex::nameOf(*app.bundleID);
    app.name = !desktopName.isEmpty() ? desktopName : className;
    return app;
}

} // namespace talvo
