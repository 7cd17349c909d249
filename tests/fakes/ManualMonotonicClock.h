#pragma once

// A monotonic clock that moves only when the test advances it; sleeps resume in deadline order as
// time passes their deadline. When the clock goes away its time runs out: every sleep still pending
// resumes, so no coroutine is left suspended (and its frame leaked) at the end of a test. Code resumed
// then finds the objects it works for gone and stops, as every wait re-checks them.

#include "model/MonotonicClock.h"

#include <algorithm>
#include <coroutine>
#include <vector>

namespace talvo {

class ManualMonotonicClock : public MonotonicClock {
public:
    ManualMonotonicClock() = default;
    ManualMonotonicClock(const ManualMonotonicClock&) = delete;
    ManualMonotonicClock& operator=(const ManualMonotonicClock&) = delete;
    ~ManualMonotonicClock() override { advance(std::chrono::hours(24 * 365 * 100)); }

    Duration now() const override { return m_now; }
    QCoro::Task<> sleep(Duration duration) override { co_await Sleep{this, m_now + duration}; }

    void advance(Duration by) {
        const Duration target = m_now + by;
        for (;;) {
            auto due =
                std::min_element(m_sleepers.begin(), m_sleepers.end(),
                                 [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
            if (due == m_sleepers.end() || due->deadline > target)
                break;
            m_now = std::max(m_now, due->deadline);
            const auto handle = due->handle;
            m_sleepers.erase(due);
            handle.resume();
        }
        m_now = target;
    }

    int pendingSleeps() const { return int(m_sleepers.size()); }

private:
    struct Sleeper {
        Duration deadline;
        std::coroutine_handle<> handle;
    };
    struct Sleep {
        ManualMonotonicClock* clock;
        Duration deadline;
        bool await_ready() const noexcept { return clock->m_now >= deadline; }
        void await_suspend(std::coroutine_handle<> handle) {
            clock->m_sleepers.push_back({deadline, handle});
        }
        void await_resume() const noexcept {}
    };

    Duration m_now = std::chrono::hours(1);
    std::vector<Sleeper> m_sleepers;
};

} // namespace talvo
