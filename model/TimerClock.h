#pragma once

// The steady clock with real timers, owned by whoever hands it out. Its time runs out when it goes
// away: every sleep still pending resumes then, so no coroutine is left suspended (and its frame
// leaked) when the program or a test ends during a wait. Declare it before the objects that sleep on
// it; their coroutines, resumed at the end, find those objects gone and stop. Only code that checks
// its object is still there after each sleep may use it.
// Main thread only: its timers and the sleeps they resume run there.

#include "model/MonotonicClock.h"

#include <QHash>
#include <QObject>

#include <coroutine>

namespace talvo {

class TimerClock : public QObject, public MonotonicClock {
public:
    TimerClock() = default;
    ~TimerClock() override;

    Duration now() const override;
    QCoro::Task<> sleep(Duration duration) override;
    /// Sleeps begun and not yet resumed.
    qsizetype pendingSleeps() const { return m_sleepers.size(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Sleep;

    // One timer per pending sleep, by timer id; a sleep leaves it when it resumes.
    QHash<int, std::coroutine_handle<>> m_sleepers;
};

} // namespace talvo
