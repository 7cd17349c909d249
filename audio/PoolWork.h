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

} // namespace detail

/// Runs `work` on the global thread pool; the task gives its result or rethrows its exception.
/// Not a coroutine itself: `work` is moved into the pool's lambda before any coroutine frame exists (GCC 12
/// mishandles by-value lambda captures of coroutine parameters).
template <typename T> QCoro::Task<T> onPool(std::function<T()> work) {
    auto outcome = std::make_shared<detail::PoolOutcome<T>>();
    QFuture<void> running = QtConcurrent::run([work = std::move(work), outcome] {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                outcome->result.emplace(work());
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    });
    return detail::awaitPoolOutcome<T>(std::move(running), std::move(outcome));
}

} // namespace talvo
