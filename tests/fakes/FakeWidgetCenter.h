#pragma once

#include "platform/WidgetCenter.h"

namespace talvo {

/// Counts the reload requests.
class FakeWidgetCenter : public WidgetCenter {
public:
    void reloadAllTimelines() override { ++reloads; }
    int reloads = 0;
};

} // namespace talvo
