#pragma once

// Calendar days of moments in one time zone, fast enough to run over the whole dictation history on
// every statistics call. The zone's UTC offset is constant between two transitions, so offsets are
// kept per span between transitions and most moments need no time-zone lookup at all.

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace talvo {

class LocalDays {
public:
    explicit LocalDays(QTimeZone zone);

    /// The local calendar day of a moment (milliseconds since 1970 UTC), as days since 1970-01-01.
    qint64 dayOf(qint64 msecsSinceEpoch);
    qint64 dayOf(const QDateTime& moment) { return dayOf(moment.isValid() ? moment.toMSecsSinceEpoch() : 0); }

    static qint64 dayNumber(QDate date) { return date.toJulianDay() - unixEpochJulianDay; }
    static QDate date(qint64 dayNumber) { return QDate::fromJulianDay(dayNumber + unixEpochJulianDay); }
    /// The first moment of a local calendar day (local midnight, or the first moment after a gap).
    QDateTime startOf(qint64 dayNumber) const { return date(dayNumber).startOfDay(m_zone); }

private:
    static constexpr qint64 unixEpochJulianDay = 2440588;

    struct Span {
        qint64 from; // first millisecond with this offset
        qint64 to;   // first millisecond after it
        qint64 offsetMs;
    };
    qint64 offsetAt(qint64 msecs);

    QTimeZone m_zone;
    bool m_fixedOffset;
    std::vector<Span> m_spans;
    size_t m_last = 0;
};

} // namespace talvo
