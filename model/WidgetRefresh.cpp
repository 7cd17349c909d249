#include "model/WidgetRefresh.h"

#include "model/Clock.h"
#include "model/Library.h"
#include "platform/WidgetCenter.h"

namespace talvo {

WidgetRefresher::WidgetRefresher(std::function<const Library&()> library, WidgetCenter& widgets,
                                 SharedStatsFile file, const Clock& clock, QObject* parent)
    : QObject(parent), m_library(std::move(library)), m_widgets(widgets), m_file(std::move(file)),
      m_clock(clock) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(debounceMs);
    connect(&m_timer, &QTimer::timeout, this, &WidgetRefresher::refresh);
}

void WidgetRefresher::schedule() {
    m_timer.start(); // restarting drops the refresh scheduled before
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
            s.lastNoteTitle = r.title;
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
