#pragma once

// Where "now" and the user's time zone come from. Statistics, "today" and streaks read both through a
// Clock so that tests can pin the moment and the zone, including daylight-saving changes.

#include <QDateTime>
#include <QTimeZone>

namespace talvo {

class Clock {
public:
    virtual ~Clock() = default;
    /// The current moment.
    virtual QDateTime now() const = 0;
    /// The user's current time zone, asked afresh at every call.
    virtual QTimeZone timeZone() const = 0;

    /// The system's clock and time zone.
    static const Clock& system();
};

} // namespace talvo
