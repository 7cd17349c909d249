#pragma once

#include "platform/WidgetCenter.h"

namespace talvo {

/// The widgets program reads the statistics file when it starts and has no reload channel yet, so
/// there is nobody to tell.
class LinuxWidgetCenter : public WidgetCenter {
public:
    void reloadAllTimelines() override;
};

} // namespace talvo
