#include "model/WidgetRefresh.h"

#include "model/Clock.h"
#include "model/Library.h"
#include "model/MonotonicClock.h"
#include "model/TextUnits.h"
#include "platform/WidgetCenter.h"

#include <QPointer>

namespace talvo {

WidgetRefresher::WidgetRefresher(std::function<const Library&()> library, WidgetCenter& widgets,
                                 SharedStatsFile file, const Clock& clock, MonotonicClock& timers,
                                 QObject* parent)
    : QObject(parent), m_library(std::move(library)), m_widgets(widgets), m_file(std::move(file)),
      m_clock(clock), m_timers(timers) {}

void WidgetRefresher::schedule() {
    // A later request moves the refresh on; one wait serves a whole burst.
    m_due = m_timers.now() + std::chrono::milliseconds(debounceMs);
    if (m_pending)
        return;
    m_pending = true;
    refreshWhenDue(this, m_timers);
}

QCoro::Task<> WidgetRefresher::refreshWhenDue(QPointer<WidgetRefresher> self, MonotonicClock& timers) {
    // A wait that outlives its refresher (the clock resumes it when the program ends) finds it gone.
    while (self && self->m_due > timers.now()) {
        // Named: GCC 12 mishandles non-trivial temporaries inside a co_await expression.
        QCoro::Task<> waiting = timers.sleep(self->m_due - timers.now());
        co_await std::move(waiting);
    }
    if (!self)
        co_return;
    self->m_pending = false;
    self->refresh();
}

SharedStats WidgetRefresher::currentStats() const {
    const Library& library = m_library();
    SharedStats s;
    s.wordsToday = library.wordsToday();
    s.totalWords = library.totalWords();
    s.streak = library.streak();
    s.minutesSaved = qint64(library.timeSaved() / 60); // toward zero; never negative
    for (const DayCount& day : library.wordsByDay(7))
        s.lastWeek << day.words;
    if (const auto kind = m_recorder->activeKind())
        s.recordingKind = rawValue(*kind);
    if (m_recorder->isRecording())
        s.recordingStarted = m_recorder->startedAt();
    for (const Recording& r : library.recordings()) {
        if (r.kind == RecordingKind::note) {
            // A widget shows a line of it at most; a title of megabytes would make a file the widgets
            // refuse to read.
            s.lastNoteTitle = text::leftGraphemes(r.title.left(4 * SharedStats::longestNoteTitle),
                                                  SharedStats::longestNoteTitle);
            break;
        }
    }
    s.updated = m_clock.now();
    return s;
}

void WidgetRefresher::refresh() {
    m_file.write(currentStats());
    m_widgets.reloadAllTimelines(); // also when nothing could be written
    emit refreshed();
}

} // namespace talvo
