#pragma once

// Tells the widgets program that the statistics file changed, so that it rebuilds what it shows.

#include "talvo/BuildConfig.h"

namespace talvo {

/// The session-bus signal by which the application asks the widgets to read the statistics again: no
/// arguments, sent to whoever listens (nobody, when no widget is placed).
inline constexpr const char* widgetReloadPath = "/Widgets";
inline constexpr const char* widgetReloadInterface = TALVO_APP_ID_LITERAL ".Widgets";
inline constexpr const char* widgetReloadSignal = "reloadAllTimelines";

class WidgetCenter {
public:
    virtual ~WidgetCenter() = default;
    /// Asks every widget to reload; returns at once and never fails.
    virtual void reloadAllTimelines() = 0;
};

} // namespace talvo
