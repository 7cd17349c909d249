#pragma once

// The words and numbers of the overview page, as plain functions of their inputs, so that every case is
// checked without a window. Numbers are written for `locale` (the user's by default).

#include "model/Prefs.h"
#include "model/Records.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace talvo::overview {

/// The account's full name: the first comma-separated field of the GECOS entry; empty when none.
QString fullUserName();
/// "Good morning" before 12, "Good afternoon" from 12 to 16, "Good evening" from 17; then ", " and the
/// first space-separated piece of `fullName` when there is one; then ".".
QString greetingText(int hour, const QString& fullName);
/// The hero's line under the greeting from the words today `words` and the streak `streak`; `key` names
/// the trigger.
QString heroSubtitle(qint64 words, qint64 streak, const QString& key, const QLocale& locale = QLocale());
/// Today's date as the hero's first line: full weekday, day, full month, upper case.
QString dateLine(const QDate& date, const QLocale& locale = QLocale());

struct Hint {
    QString label;
    QString key;
    bool operator==(const Hint&) const = default;
};
/// The key hints under the subtitle, for the trigger named `key`; "Hands-free" only while the double
/// tap is on.
QList<Hint> heroHints(const QString& key, bool handsFreeDoubleTap);

/// The "Words today" value: the digits below 1000, else thousands with one decimal and a k.
QString wordsValue(qint64 words);
/// The change from `base` to `current` in whole percent, halves away from zero; none when `base` ≤ 0.
std::optional<int> percentDelta(double current, double base);
/// "0m" below a minute, "45m" below an hour, else "1h 5m" (minutes truncated).
QString minutesLabel(double minutes);
/// "1 day", "0 days", "12 days".
QString streakText(qint64 streak);
/// What follows a hovered day's count: `unit` and, when the date is valid, " · " and its abbreviated
/// weekday and day ("words · Thu 12").
QString dayCaption(const QString& unit, const QDateTime& day, const QLocale& locale = QLocale());
/// The trend pill's text: "↗ 35%" or "↘ 12%"; empty for none or 0.
QString deltaText(std::optional<int> delta);

/// The day under the pointer at `x` across a chart `width` wide with `count` entries: none leaves the
/// hover as it was (fewer than 2 entries, or no width), else the nearest index, halves away from zero.
std::optional<int> sparklineHoverIndex(double x, double width, int count);
/// The top of the sparkline's range: the largest value when it is 2 or more, else 1.
qint64 sparklineTop(const QList<qint64>& values);

/// How many rows a card shows: at most 3 unless it fills its height, then as many whole rows of
/// `rowHeight` as fit in `height`, but never fewer than 3; never more than `count`.
int rowsThatFit(int count, double height, double rowHeight, bool fill);
/// The first sentence of the summary (when present, even empty) or else of the note text; empty when
/// there is nothing to show.
QString previewSentence(const std::optional<QString>& summary, const std::optional<QString>& noteText);
/// Day label, length when above 0 and the application when present, joined by " · ".
QString recordingDetailLine(const Recording& recording, const QDateTime& now, const QTimeZone& zone,
                            const QLocale& locale = QLocale());
/// Day label and the application when present, joined by " · ".
QString dictationDetailLine(const Dictation& dictation, const QDateTime& now, const QTimeZone& zone,
                            const QLocale& locale = QLocale());
/// The desktop ids under which the meeting detector knows the call application named `appName`
/// ("Zoom"), sorted; empty for a name it does not write.
QStringList meetingAppIds(const QString& appName);

} // namespace talvo::overview
