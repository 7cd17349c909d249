#pragma once

// Time for the key handling of dictation: held times and waits on a clock that never jumps with the
// wall clock. Tests drive their own clock, so timing tables run without sleeping.

#include <qcoro/qcorotask.h>

#include <chrono>

namespace talvo {

class MonotonicClock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~MonotonicClock() = default;
    /// Time since an arbitrary fixed origin.
    virtual Duration now() const = 0;
    /// Completes on the main thread once `duration` has passed.
    virtual QCoro::Task<> sleep(Duration duration) = 0;

    /// The system's steady clock and Qt timers.
    static MonotonicClock& system();
};

} // namespace talvo
