#pragma once

// Floating windows on X11: the window manager is asked through the EWMH state and desktop messages, on
// the X connection of the program's own windows, so the requests reach it after the window's mapping.
// Without an X display it does nothing.

#include "platform/FloatingWindows.h"

#include <initializer_list>

namespace talvo {

/// Asks the window manager to add the EWMH states `states` ("_NET_WM_STATE_BELOW", …) to the window
/// `windowId` and to show it on every desktop. Call once the window has been shown.
void askForStatesOnEveryDesktop(quintptr windowId, std::initializer_list<const char*> states);

class X11FloatingWindows : public FloatingWindows {
public:
    /// `placeItself`: the window manager focuses and places every window it manages (a wlroots
    /// desktop's XWayland), so floating windows stay unmanaged.
    explicit X11FloatingWindows(bool placeItself = false) : m_placeItself(placeItself) {}
    void keepAboveEverywhere(quintptr windowId) override;
    bool placesWindowsItself() const override { return m_placeItself; }

private:
    bool m_placeItself;
};

} // namespace talvo
