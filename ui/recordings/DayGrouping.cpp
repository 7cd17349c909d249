#include "ui/recordings/DayGrouping.h"

#include "model/LocalDays.h"

#include <algorithm>
#include <vector>

namespace talvo::recordings {

QDateTime dayKey(const QDateTime& date, const QTimeZone& zone) {
    return date.toTimeZone(zone).date().startOfDay(zone);
}

namespace {

// Whether a date format puts the day of the month (a run of one or two "d"; more is the weekday) before
// the month.
bool dayBeforeMonth(const QString& format) {
    qsizetype day = -1;
    for (qsizetype i = 0; i < format.size() && day < 0;) {
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == format[i])
            ++run;
        if (format[i] == u'd' && run <= 2)
            day = i;
        i += run;
    }
    const qsizetype month = format.indexOf(u'M');
    return day >= 0 && (month < 0 || day < month);
}

} // namespace

QString dayTitle(const QDate& day, const QDate& today, const QLocale& locale) {
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const bool dayFirst = dayBeforeMonth(locale.dateFormat(QLocale::LongFormat));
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
