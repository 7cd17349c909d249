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
    /// Whether a floating window must keep out of the window manager's hands, placing and moving itself
    /// above the others: where the window manager would give it the focus and put it where it likes
    /// (wlroots desktops, through XWayland). Asked before the window is made.
    virtual bool placesWindowsItself() const { return false; }
};

} // namespace talvo
