#include "ui/recordings/DayGrouping.h"

#include "model/LocalDays.h"

#include <algorithm>
#include <vector>

namespace talvo::recordings {

QDateTime dayKey(const QDateTime& date, const QTimeZone& zone) {
    return date.toTimeZone(zone).date().startOfDay(zone);
}

QString dayTitle(const QDate& day, const QDate& today, const QLocale& locale) {
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    const bool dayFirst = longFormat.indexOf(u'd') < longFormat.indexOf(u'M');
    const QString dayOfMonth = locale.toString(day.day());
    const QString month = locale.standaloneMonthName(day.month(), QLocale::LongFormat);
    return locale.dayName(day.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(", ") +
           (dayFirst ? dayOfMonth + u' ' + month : month + u' ' + dayOfMonth);
}

QList<DaySection> groupByDay(const QList<QDateTime>& dates, const QTimeZone& zone) {
    struct Keyed {
        qint64 day;
        qint64 moment;
        qsizetype index;
    };
    // Days are counted through LocalDays, which looks the zone up once per span between its transitions
    // instead of once per recording.
    LocalDays days(zone);
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(dates.size()));
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const qint64 moment = dates[i].isValid() ? dates[i].toMSecsSinceEpoch() : 0;
        keyed.push_back({days.dayOf(moment), moment, i});
    }
    // One stable sort on (day, moment), both later first, does both orders at once.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.day != b.day ? a.day > b.day : a.moment > b.moment;
    });
    QList<DaySection> sections;
    qint64 lastDay = 0;
    for (const Keyed& k : keyed) {
        if (sections.isEmpty() || k.day != lastDay) {
            sections.append({days.startOf(k.day), {}});
            lastDay = k.day;
        }
        sections.last().items.append(k.index);
    }
    return sections;
}

} // namespace talvo::recordings
