#pragma once

// The steady clock with real timers, for tests that run on real time (a real sound server). Like the
// manual clock, its time runs out when it goes away: every sleep still pending resumes then, so no
// coroutine is left suspended (and its frame leaked) at the end of a test. Declare it before what uses
// it; code resumed at the end finds the objects it works for gone and stops.

#include "dictation/MonotonicClock.h"

#include <QTimer>

#include <coroutine>
#include <list>

namespace talvo {

class RealMonotonicClock : public MonotonicClock {
public:
    RealMonotonicClock() = default;
    RealMonotonicClock(const RealMonotonicClock&) = delete;
    RealMonotonicClock& operator=(const RealMonotonicClock&) = delete;
    ~RealMonotonicClock() override {
        for (Sleeper& sleeper : m_sleepers) // a sleep begun by code resumed here joins the end of the list
            if (!sleeper.done) {
                sleeper.timer.stop();
                sleeper.done = true;
                sleeper.handle.resume();
            }
    }

    Duration now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
    QCoro::Task<> sleep(Duration duration) override { co_await Sleep{this, duration}; }

private:
    // Every sleep of the clock's life: a timer is never deleted inside its own signal, only with the clock.
    struct Sleeper {
        QTimer timer;
        std::coroutine_handle<> handle;
        bool done = false;
    };

    struct Sleep {
        RealMonotonicClock* clock;
        Duration duration;
        bool await_ready() const noexcept { return duration <= Duration::zero(); }
        void await_suspend(std::coroutine_handle<> handle) {
            Sleeper& sleeper = clock->m_sleepers.emplace_back();
            sleeper.handle = handle;
            sleeper.timer.setSingleShot(true);
            QObject::connect(&sleeper.timer, &QTimer::timeout, [&sleeper] {
                sleeper.done = true;
                sleeper.handle.resume();
            });
            sleeper.timer.start(std::chrono::ceil<std::chrono::milliseconds>(duration));
        }
        void await_resume() const noexcept {}
    };

    std::list<Sleeper> m_sleepers;
};

} // namespace talvo
