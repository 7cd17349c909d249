/*
 * Formats dates in the order and words of a locale. relativeDayLabel() moves both moments into one
 * time zone, then tests for today, yesterday and the count of whole days, and leaves older dates
 * to dayAndMonth().
 */
#include "ui/kit/RelativeDay.h"

#include <QRegularExpression>

namespace talvo {

QString dayAndMonth(const QDate& date, const QLocale& locale) {
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // "M/d/yy" has M at 0 and d at 2, so the month leads; in "dd/MM/yyyy" the day does.
    const bool dayFirst = shortFormat.indexOf(u'd') < shortFormat.indexOf(u'M');
    const QString day = locale.toString(date.day());
    const QString month = locale.monthName(date.month(), QLocale::ShortFormat);
    return dayFirst ? day + u' ' + month : month + u' ' + day;
}

QString weekdayDayMonth(const QDate& date, const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The separators on both sides go with the year: "dddd, MMMM d, yyyy" becomes "dddd, MMMM d ",
    // and the trim below drops the last blank.
    static const QRegularExpression year(QStringLiteral("[,./\\s]*y+[,./\\s]*"));
    format.replace(year, QStringLiteral(" "));
    return locale.toString(date, format.trimmed());
}

QString relativeDayLabel(const QDateTime& date, const QDateTime& now, const QTimeZone& zone, const QLocale& locale) {
    if (!date.isValid() || !now.isValid())
        return {};
    const QDateTime local = date.toTimeZone(zone);
    const QDateTime current = now.toTimeZone(zone);
    const QDate day = local.date();
    const QDate today = current.date();
    if (day == today)
        return locale.toString(local.time(), QLocale::ShortFormat);
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Whole days between the two moments, as a calendar counts them: a day is complete only once the
    // later moment's time of day has reached the earlier one's.
    qint64 days;
    if (local < current)
        days = day.daysTo(today) - (current.time() < local.time() ? 1 : 0);
    else
        days = -(today.daysTo(day) - (local.time() < current.time() ? 1 : 0));
    // From 3 March 10:00 to 10 March 09:00 the dates are 7 apart, less 1 for the unfinished day,
    // so the weekday is used; from 3 March 08:00 it is 7 and the date is used.
    if (days > 6)
        return dayAndMonth(day, locale);
    return locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
}

} // namespace talvo
