#pragma once

// A point a fake holds a coroutine at until the test opens it: the way tests stand inside an await.

#include <coroutine>
#include <vector>

namespace talvo {

class Gate {
public:
    explicit Gate(bool open = true) : m_open(open) {}

    bool isOpen() const { return m_open; }
    bool hasWaiters() const { return !m_waiters.empty(); }
    void close() { m_open = false; }
    /// Opens the gate and resumes everything that waited, in order.
    void open() {
        m_open = true;
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    auto operator co_await() {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> handle) { gate->m_waiters.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    bool m_open;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace talvo
