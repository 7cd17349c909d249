#include "platform/linux/X11DesktopWidgetWindow.h"

#include "platform/linux/X11FloatingWindows.h"

#include <QWindow>

namespace talvo {

void markAsDesktopWidget(QWindow& window) {
    // A window manager without the sticky state (openbox) still keeps the window on every desktop through
    // the desktop request.
    askForStatesOnEveryDesktop(window.winId(), {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY",
                                                "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

} // namespace talvo
