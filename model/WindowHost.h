#pragma once

// The main window as the navigation state reaches it. The main window implements it and attaches
// itself to AppState when it is made; until then nothing can be shown.

namespace talvo {

class WindowHost {
public:
    virtual ~WindowHost() = default;
    /// Raises and activates the main window, opening it first when it is closed. Only ever one.
    virtual void showMainWindow() = 0;
    /// True while any of the application's windows is visible.
    virtual bool hasVisibleWindow() const = 0;
    /// Opens or raises the settings window.
    virtual void openSettings() = 0;
};

} // namespace talvo
