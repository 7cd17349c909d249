#pragma once

// Whether a compositing manager runs on the X display: one owns the selection _NET_WM_CM_S<screen> for
// as long as it runs. The selection's owner is asked on the program's own X connection, and XFixes
// reports each change of owner, so a compositor started or stopped while the program runs is followed.
// Without an X display it reports none and never changes. Main thread only.

#include "platform/Compositing.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

struct xcb_connection_t;

namespace talvo {

class X11Compositing : public QObject, public Compositing, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    X11Compositing();
    ~X11Compositing() override;

    /// Whether the selection `_NET_WM_CM_S<screen>` has an owner on `connection`.
    static bool compositorRunning(xcb_connection_t* connection, int screen);

    bool isActive() override;
    void watch(QObject* context, Handler handler) override;

signals:
    void activeChanged(bool active);

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void check();

    xcb_connection_t* m_connection = nullptr;
    int m_screen = 0;
    quint32 m_selection = 0;
    int m_fixesEventBase = -1;
    bool m_active = false;
};

} // namespace talvo
