#pragma once

// Floating windows on X11: the window manager is asked through the EWMH state and desktop messages, on
// the X connection of the program's own windows, so the requests reach it after the window's mapping.
// Without an X display it does nothing.

#include "platform/FloatingWindows.h"

namespace talvo {

class X11FloatingWindows : public FloatingWindows {
public:
    void keepAboveEverywhere(quintptr windowId) override;
};

} // namespace talvo
