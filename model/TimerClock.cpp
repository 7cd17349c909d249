/*
 * Suspends coroutines on Qt timers: a sleep files its handle under its timer's id, and the timer
 * event or the destructor takes it out and resumes it.
 */
#include "model/TimerClock.h"

#include <QTimerEvent>

namespace talvo {

struct TimerClock::Sleep {
    TimerClock* clock;
    Duration duration;
    bool await_ready() const noexcept { return duration <= Duration::zero(); }
    void await_suspend(std::coroutine_handle<> handle) {
        // Rounds up: 1.2 ms waits 2 ms, where truncating would give 1.
        const int id = clock->startTimer(std::chrono::ceil<std::chrono::milliseconds>(duration));
        clock->m_sleepers.insert(id, handle);
    }
    void await_resume() const noexcept {}
};

TimerClock::~TimerClock() {
    // A sleep begun by code resumed here is ended in turn.
    while (!m_sleepers.isEmpty()) {
        const int id = m_sleepers.begin().key();
        const std::coroutine_handle<> handle = m_sleepers.take(id);
        killTimer(id);
        handle.resume();
    }
}

MonotonicClock::Duration TimerClock::now() const {
    return MonotonicClock::system().now();
}

QCoro::Task<> TimerClock::sleep(Duration duration) {
    co_await Sleep{this, duration};
}

void TimerClock::timerEvent(QTimerEvent* event) {
    const int id = event->timerId();
    // Qt timers repeat until killed.
    killTimer(id);
    if (const auto sleeper = m_sleepers.constFind(id); sleeper != m_sleepers.cend()) {
        const std::coroutine_handle<> handle = *sleeper;
        // Removed before resuming, since the resumed code may begin another sleep, and that
        // insertion could invalidate the iterator.
        m_sleepers.erase(sleeper);
        handle.resume();
    }
}

} // namespace talvo
