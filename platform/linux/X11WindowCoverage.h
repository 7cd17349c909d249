#pragma once

// Tells Qt's windows when they are fully covered on X11: every top-level window that shows is watched
// through its VisibilityNotify events, on a display connection of its own, and carries
// `fullyCoveredProperty` (true or false) accordingly. A window manager that composites keeps every
// window unobscured, so there this never sets it.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWindow>

struct _XDisplay;
class QSocketNotifier;

namespace talvo {

class X11WindowCoverage : public QObject {
    Q_OBJECT
public:
    /// Watches the windows of this application from now on; nothing happens off X11.
    explicit X11WindowCoverage(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11WindowCoverage() override;

    /// Starts watching `window` (it must be shown, so it has its native window).
    void watch(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void processPendingEvents();

    _XDisplay* m_display = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QHash<unsigned long, QPointer<QWindow>> m_windows;
};

} // namespace talvo
