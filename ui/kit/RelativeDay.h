#pragma once

// The short day label of list rows, from the moment `now` in the time zone `zone`: a date within today
// gives its time in the locale's short style, one within yesterday "Yesterday", one less than 7 whole
// days away (also in the future) its weekday name, anything else its day and abbreviated month.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace talvo {

QString relativeDayLabel(const QDateTime& date, const QDateTime& now, const QTimeZone& zone,
                         const QLocale& locale = QLocale());
/// Day of the month with the abbreviated month, in the locale's order ("Mar 5", "5 Mar").
QString dayAndMonth(const QDate& date, const QLocale& locale = QLocale());
/// Full weekday, day of the month and full month, in the locale's long order without the year
/// ("Monday, June 3").
QString weekdayDayMonth(const QDate& date, const QLocale& locale = QLocale());

} // namespace talvo
