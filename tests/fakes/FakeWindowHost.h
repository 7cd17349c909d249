#pragma once

#include "model/WindowHost.h"

namespace talvo {

/// Counts what was asked of the main window; showing it makes a window visible.
class FakeWindowHost : public WindowHost {
public:
    void showMainWindow() override {
        ++shows;
        visible = true;
    }
    bool hasVisibleWindow() const override { return visible; }
    void openSettings() override { ++settingsOpened; }

    bool visible = false;
    int shows = 0;
    int settingsOpened = 0;
};

} // namespace talvo
