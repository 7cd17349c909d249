#pragma once

// Keeps the widgets' statistics file current. Every change a widget shows asks for a refresh; a
// 0.4-second debounce turns a burst of requests into one write and one reload, 0.4 s after the last.
// Main thread only; the debounce waits on the steady clock it is given.

#include "model/RecorderStatus.h"
#include "model/SharedStats.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace talvo {

class Clock;
class Library;
class MonotonicClock;
class WidgetCenter;

class WidgetRefresher : public QObject {
    Q_OBJECT
public:
    static constexpr int debounceMs = 400;

    /// `library` is asked for at refresh time, so the shared library may be created after this. `clock`
    /// dates the statistics; the debounce waits on `timers`, which must outlive this and resume its waits
    /// when it goes away (as `TimerClock` does).
    WidgetRefresher(std::function<const Library&()> library, WidgetCenter& widgets, SharedStatsFile file,
                    const Clock& clock, MonotonicClock& timers, QObject* parent = nullptr);

    /// Where the recording under way is read; until set, nothing is recording. Must outlive this.
    void setRecorder(const RecorderStatus& recorder) { m_recorder = &recorder; }

    /// Cancels a pending refresh and schedules a new one 0.4 s from now. Returns at once.
    void schedule();
    bool isPending() const { return m_pending; }

    /// The record a refresh writes, read from the library and the recorder now.
    SharedStats currentStats() const;

signals:
    /// After each refresh's write attempt and reload request.
    void refreshed();

private:
    void refresh();
    static QCoro::Task<> refreshWhenDue(QPointer<WidgetRefresher> self, MonotonicClock& timers);

    std::function<const Library&()> m_library;
    WidgetCenter& m_widgets;
    SharedStatsFile m_file;
    const Clock& m_clock;
    RecorderStatus m_idleRecorder;
    const RecorderStatus* m_recorder = &m_idleRecorder;
    MonotonicClock& m_timers;
    std::chrono::nanoseconds m_due{0}; // on the steady clock
    bool m_pending = false;
};

} // namespace talvo
