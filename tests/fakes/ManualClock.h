#pragma once

// A clock whose moment and time zone the test sets.

#include "model/Clock.h"

namespace talvo {

class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime now = QDateTime(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC),
                         QTimeZone zone = QTimeZone::utc())
        : m_now(std::move(now)), m_zone(std::move(zone)) {}

    QDateTime now() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }

    void setNow(const QDateTime& now) { m_now = now; }
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

private:
    QDateTime m_now;
    QTimeZone m_zone;
};

} // namespace talvo
