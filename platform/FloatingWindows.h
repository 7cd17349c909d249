#pragma once

// The port through which a small floating window (the mini recorder) asks the window manager to keep it
// above other windows, on every workspace, and out of the task bar and the pager.

#include <QtGlobal>

namespace talvo {

class FloatingWindows {
public:
    virtual ~FloatingWindows() = default;
    /// Asks for the window `windowId` (the native id of a window of this program) to float: above the
    /// others, on every workspace, in neither task bar nor pager. Call once it has been shown.
    virtual void keepAboveEverywhere(quintptr windowId) = 0;
};

} // namespace talvo
