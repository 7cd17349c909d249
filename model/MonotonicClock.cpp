/*
 * Supplies the shared clock, built on std::chrono::steady_clock and QCoro timers.
 */
#include "model/MonotonicClock.h"

#include <qcoro/qcorotimer.h>

namespace talvo {

namespace {

class SteadyClock : public MonotonicClock {
public:
    Duration now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
    QCoro::Task<> sleep(Duration duration) override {
        // Rounded up, not truncated: 1.2 ms waits 2 ms instead of 1.
        co_await QCoro::sleepFor(std::chrono::ceil<std::chrono::milliseconds>(duration));
    }
};

} // namespace

MonotonicClock& MonotonicClock::system() {
    static SteadyClock clock;
    return clock;
}

} // namespace talvo
