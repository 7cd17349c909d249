#pragma once

// Window-manager states of a desktop widget: kept below other windows, shown on every workspace, left out
// of the taskbar and the pager (EWMH). Does nothing without an X display.

#include <QtGlobal>

class QWindow;

namespace talvo {

/// Asks the window manager for the states; call after the window is shown.
void markAsDesktopWidget(QWindow& window);

} // namespace talvo
