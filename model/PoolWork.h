#pragma once

// Blocking work run on Qt's thread pool and awaited from a coroutine, its exception rethrown unchanged
// to the awaiting caller. The outcome is kept beside the future, not in it: QFuture carries only
// QException types across threads, and its result store can outlive the await (until a deferred delete),
// which would keep a result such as a temporary file alive longer than its last user.

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace talvo {

namespace detail {

template <typename T> struct PoolOutcome {
    std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>> result;
    std::exception_ptr failure;
};

template <typename T>
QCoro::Task<T> awaitPoolOutcome(QFuture<void> work, std::shared_ptr<PoolOutcome<T>> outcome) {
    co_await work;
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->result);
}

// As above for one of several awaiters: each gets a copy of the result.
template <typename T>
QCoro::Task<T> awaitSharedPoolOutcome(QFuture<void> work, std::shared_ptr<const PoolOutcome<T>> outcome) {
    co_await work;
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>)
        co_return T(*outcome->result);
}

template <typename T>
QFuture<void> startPoolWork(std::function<T()> work, std::shared_ptr<PoolOutcome<T>> outcome) {
    return QtConcurrent::run([work = std::move(work), outcome] {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                outcome->result.emplace(work());
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    });
}

} // namespace detail

/// Runs `work` on the global thread pool; the task gives its result or rethrows its exception.
/// Not a coroutine itself: `work` is moved into the pool's lambda before any coroutine frame exists (GCC 12
/// mishandles by-value lambda captures of coroutine parameters).
template <typename T> QCoro::Task<T> onPool(std::function<T()> work) {
    auto outcome = std::make_shared<detail::PoolOutcome<T>>();
    QFuture<void> running = detail::startPoolWork<T>(std::move(work), outcome);
    return detail::awaitPoolOutcome<T>(std::move(running), std::move(outcome));
}

/// Work started once on the global thread pool that any number of callers await (one load shared by all
/// who ask while it runs). Each awaiter gets a copy of the result, or the exception.
template <typename T> class SharedPoolWork {
public:
    explicit SharedPoolWork(std::function<T()> work)
        : m_outcome(std::make_shared<detail::PoolOutcome<T>>()),
          m_running(detail::startPoolWork<T>(std::move(work), m_outcome)) {}

    QCoro::Task<T> result() const { return detail::awaitSharedPoolOutcome<T>(m_running, m_outcome); }
    /// Blocks until the work has ended (for owners that must outlive it).
    void waitForFinished() const { QFuture<void>(m_running).waitForFinished(); }

private:
    std::shared_ptr<detail::PoolOutcome<T>> m_outcome;
    QFuture<void> m_running;
};

} // namespace talvo
