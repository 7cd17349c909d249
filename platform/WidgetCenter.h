#pragma once

// Tells the widgets program that the statistics file changed, so that it rebuilds what it shows.

namespace talvo {

class WidgetCenter {
public:
    virtual ~WidgetCenter() = default;
    /// Asks every widget to reload; returns at once and never fails.
    virtual void reloadAllTimelines() = 0;
};

} // namespace talvo
