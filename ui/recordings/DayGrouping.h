#pragma once

// Recordings grouped by the calendar day of their date, as the lists show them: the day is taken in the
// time zone given at each grouping (the user's current one), newest day first, and within a day newest
// first. Both orders are stable: equal dates keep the order they came in.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace talvo::recordings {

/// The first moment of the day holding `date` in `zone` (local midnight, or the first moment after a
/// gap where a day does not begin at midnight).
QDateTime dayKey(const QDateTime& date, const QTimeZone& zone);

/// The section title of `day`: "Today", "Yesterday", else the full weekday, the day and the full month in
/// the locale's order ("Saturday, June 1"), never a year.
QString dayTitle(const QDate& day, const QDate& today, const QLocale& locale = QLocale());

/// One day of a grouped list: the day's first moment and the positions (into the grouped input) of its
/// items, newest first.
struct DaySection {
    QDateTime day;
    QList<qsizetype> items;
};

/// Groups items by the day of their date (`dates[i]` is item i's) in `zone`; see above for the orders.
QList<DaySection> groupByDay(const QList<QDateTime>& dates, const QTimeZone& zone);

} // namespace talvo::recordings
