/*
 * Turns moments into local day numbers by adding the zone's UTC offset and dividing by the length
 * of a day. Offsets are looked up once per span between transitions and remembered in m_spans;
 * m_last names the span that answered most recently, which is tried first. Asking for a day can
 * therefore change the object.
 */
#include "model/LocalDays.h"

#include <limits>

namespace talvo {

namespace {

// Rounds down where plain division rounds towards zero: a moment 1 ms before 1970 must give day
// -1, not 0.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

LocalDays::LocalDays(QTimeZone zone)
    : m_zone(std::move(zone)), m_fixedOffset(!m_zone.hasTransitions() && !m_zone.hasDaylightTime()) {}

qint64 LocalDays::offsetAt(qint64 ms) {
    if (!m_spans.empty()) {
        const Span& last = m_spans[m_last];
        if (ms >= last.from && ms < last.to)
            return last.offsetMs;
        for (size_t i = 0; i < m_spans.size(); ++i) {
            if (ms >= m_spans[i].from && ms < m_spans[i].to) {
                m_last = i;
                return m_spans[i].offsetMs;
            }
        }
    }
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    const qint64 offset = qint64(m_zone.offsetFromUtc(moment)) * 1000;
    Span span{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), offset};
    if (m_zone.hasTransitions()) {
        // previousTransition looks strictly before its argument, so 1 ms is added to count a
        // transition exactly at this moment.
        const QTimeZone::OffsetData before = m_zone.previousTransition(moment.addMSecs(1));
        const QTimeZone::OffsetData after = m_zone.nextTransition(moment);
        if (before.atUtc.isValid())
            span.from = before.atUtc.toMSecsSinceEpoch();
        if (after.atUtc.isValid())
            span.to = after.atUtc.toMSecsSinceEpoch();
    } else if (!m_fixedOffset) {
        return offset; // daylight time without transition data: no span is known to be safe
    }
    if (ms < span.from || ms >= span.to) // transition data that disagrees with itself
        return offset;
    m_spans.push_back(span);
    m_last = m_spans.size() - 1;
    return offset;
}

qint64 LocalDays::dayOf(qint64 ms) {
    return floorDiv(ms + offsetAt(ms), 86400000);
}

} // namespace talvo
