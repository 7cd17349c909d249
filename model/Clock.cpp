/*
 * Supplies one shared, stateless clock that reads the system's time in UTC.
 */
#include "model/Clock.h"

namespace talvo {

namespace {

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
};

} // namespace

const Clock& Clock::system() {
    // Built on first use; C++ makes this initialisation thread-safe.
    static const SystemClock clock;
    return clock;
}

} // namespace talvo
