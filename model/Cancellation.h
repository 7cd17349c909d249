#pragma once

// A cancellation flag that one thread raises and another observes. Work that can stop at once (a
// transfer) listens to `cancelled()`; work that can only stop between steps asks `isCancelled()`.

#include <QObject>

#include <atomic>

namespace talvo {

class Cancellation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Raises the flag and emits `cancelled()` once, from the calling thread. Safe from any thread.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

signals:
    /// Emitted once, in the thread that called `cancel()`; connect with a receiver in the worker's
    /// thread so that the reaction runs there.
    void cancelled();

private:
    std::atomic_bool m_cancelled{false};
};

} // namespace talvo
