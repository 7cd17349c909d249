// The figures the user sees about their own use, recomputed from the lists at each call. Days are
// local calendar days in the clock's current time zone; word counts come from the per-dictation
// figures the change operations keep, so no text is split again here.

#include "model/Library.h"

#include "model/Clock.h"
#include "model/LocalDays.h"

#include <QSet>

#include <cmath>

namespace talvo {

qint64 Library::wordsToday() const {
    LocalDays days(m_clock.timeZone());
    const qint64 today = days.dayOf(m_clock.now());
    qint64 words = 0;
    for (const DictationFacts& f : m_facts) {
        if (days.dayOf(f.msecs) == today)
            words += f.words;
    }
    return words;
}

qint64 Library::totalWords() const {
    qint64 words = 0;
    for (const DictationFacts& f : m_facts)
        words += f.words;
    return words;
}

qint64 Library::streak() const {
    LocalDays days(m_clock.timeZone());
    QSet<qint64> active;
    active.reserve(qsizetype(m_facts.size()));
    for (const DictationFacts& f : m_facts)
        active.insert(days.dayOf(f.msecs));
    qint64 day = days.dayOf(m_clock.now());
    if (!active.contains(day))
        --day; // today may have no dictation yet without breaking the streak
    qint64 count = 0;
    while (active.contains(day)) {
        ++count;
        --day;
    }
    return count;
}

double Library::timeSaved() const {
    const double typing = double(totalWords()) / 40.0 * 60.0;
    double spoken = 0;
    for (const Dictation& d : m_dictations)
        spoken += d.duration;
    const double saved = typing - spoken;
    return saved >= 0 ? saved : 0;
}

QList<DayCount> Library::wordsByDay(int n) const {
    if (n <= 0)
        return {};
    LocalDays days(m_clock.timeZone());
    const qint64 today = days.dayOf(m_clock.now());
    std::vector<qint64> words(size_t(n), 0); // index k: k days before today
    for (const DictationFacts& f : m_facts) {
        const qint64 back = today - days.dayOf(f.msecs);
        if (back >= 0 && back < n)
            words[size_t(back)] += f.words;
    }
    QList<DayCount> out;
    out.reserve(n);
    for (int k = n - 1; k >= 0; --k)
        out << DayCount{days.startOf(today - k), words[size_t(k)]};
    return out;
}

QList<qint64> Library::recordingMinutesByDay(int n) const {
    if (n <= 0)
        return {};
    LocalDays days(m_clock.timeZone());
    const qint64 today = days.dayOf(m_clock.now());
    std::vector<double> seconds(size_t(n), 0);
    for (const Recording& r : m_recordings) {
        const qint64 back = today - days.dayOf(r.date);
        if (back >= 0 && back < n)
            seconds[size_t(back)] += r.duration;
    }
    QList<qint64> out;
    out.reserve(n);
    for (int k = n - 1; k >= 0; --k) {
        const double minutes = std::trunc(seconds[size_t(k)] / 60);
        out << (std::isfinite(minutes) ? qint64(minutes) : 0);
    }
    return out;
}

} // namespace talvo
