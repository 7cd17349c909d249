/*
 * Turns counts, dates and records into the texts of the overview page and does the small
 * calculations for its sparklines and row counts. fullUserName() asks the account database and
 * meetingAppIds() searches the call application tables; the others work from their arguments. An
 * empty optional or string means there is nothing to show, and results are chained on that basis:
 * what percentDelta() declines to compute, deltaText() renders as no text.
 */
#include "ui/overview/OverviewTexts.h"

#include "recordings/CallApplications.h"
#include "ui/kit/RelativeDay.h"

#include <pwd.h>
#include <unistd.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace talvo::overview {

QString fullUserName() {
    // Null when the user id has no account entry. The entry lies in storage that a later lookup
    // may overwrite, so the name is copied out at once.
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos)
        return {};
    return QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0);
}

QString greetingText(int hour, const QString& fullName) {
    QString text = hour < 12 ? QStringLiteral("Good morning")
                   : hour < 17 ? QStringLiteral("Good afternoon")
                               : QStringLiteral("Good evening");
    // Skipping empty parts ignores leading spaces, and value(0) gives an empty string for a blank
    // name, where indexing would run past the end.
    const QString first = fullName.split(u' ', Qt::SkipEmptyParts).value(0);
    if (!first.isEmpty())
        text += QStringLiteral(", ") + first;
    return text + u'.';
}

QString heroSubtitle(qint64 words, qint64 streak, const QString& key, const QLocale& locale) {
    // The invitation needs both to be 0: with a streak of 3 and nothing said yet today, the line
    // reads "0 words dictated today, a 3-day streak." A streak of 1 is not mentioned.
    if (words == 0 && streak == 0)
        return QStringLiteral("Hold ") + key + QStringLiteral(" anywhere and start talking.");
    QString text = locale.toString(words) + QStringLiteral(" words dictated today");
    if (streak > 1)
        text += QStringLiteral(", a ") + QString::number(streak) + QStringLiteral("-day streak");
    return text + u'.';
}

QString dateLine(const QDate& date, const QLocale& locale) {
    return weekdayDayMonth(date, locale).toUpper();
}

QList<Hint> heroHints(const QString& key, bool handsFreeDoubleTap) {
    QList<Hint> hints{{QStringLiteral("Dictate"), key}};
    if (handsFreeDoubleTap)
        hints.append({QStringLiteral("Hands-free"), key + QStringLiteral(" ×2")});
    hints.append({QStringLiteral("Ask by voice"), key + QStringLiteral(" + Ctrl")});
    return hints;
}

QString wordsValue(qint64 words) {
    if (words < 1000)
        return QString::number(words);
    // 1000 becomes "1.0k" and 12345 becomes "12.3k".
    return QString::asprintf("%.1fk", double(words) / 1000.0);
}

std::optional<int> percentDelta(double current, double base) {
    // Written as a negation so that NaN is turned away together with 0 and negative bases.
    if (!(base > 0))
        return std::nullopt;
    return int(std::round((current - base) / base * 100.0));
}

QString minutesLabel(double minutes) {
    // The negated test also sends NaN and negative values to "0m", before the conversion to an
    // integer.
    if (!(minutes >= 1))
        return QStringLiteral("0m");
    // Truncated, never rounded up: 59.9 gives "59m" and 65.9 gives "1h 5m".
    const qint64 whole = qint64(minutes);
    if (minutes < 60)
        return QString::number(whole) + u'm';
    return QString::number(whole / 60) + QStringLiteral("h ") + QString::number(whole % 60) + u'm';
}

QString streakText(qint64 streak) {
    return QString::number(streak) + (streak == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

QString dayCaption(const QString& unit, const QDateTime& day, const QLocale& locale) {
    QString text = unit;
    if (day.isValid())
        text += QStringLiteral(" · ") + locale.dayName(day.date().dayOfWeek(), QLocale::ShortFormat) + u' ' +
                locale.toString(day.date().day());
    return text;
}

QString deltaText(std::optional<int> delta) {
    if (!delta || *delta == 0)
        return {};
    // The arrow carries the sign, so the number is written without one.
    return (*delta > 0 ? QStringLiteral("↗ ") : QStringLiteral("↘ ")) + QString::number(std::abs(*delta)) + u'%';
}

std::optional<int> sparklineHoverIndex(double x, double width, int count) {
    // NaN has to stop here: it would pass through the clamp, and converting it to int is
    // undefined.
    if (count < 2 || !(width > 0) || std::isnan(x))
        return std::nullopt;
    // With 14 entries across a width of 130, x = 47 gives 4.7 and so index 5. A pointer outside
    // the chart is clamped to the first or last day.
    const double i = std::round(double(count - 1) * x / width);
    return int(std::clamp(i, 0.0, double(count - 1)));
}

qint64 sparklineTop(const QList<qint64>& values) {
    qint64 top = 0;
    for (qint64 v : values)
        top = std::max(top, v);
    // At least 1, so an empty or all-zero series still has a range to be drawn in.
    return top >= 2 ? top : 1;
}

int rowsThatFit(int count, double height, double rowHeight, bool fill) {
    int fit = 3;
    if (fill && rowHeight > 0 && height > 0) {
        // A height of 100 with rows of 18 fits 5; a height of 40 fits only 2, so the default of 3
        // stays.
        const int n = int(height / rowHeight);
        if (n >= 4)
            fit = n;
    }
    return std::max(0, std::min(count, fit));
}

QString previewSentence(const std::optional<QString>& summary, const std::optional<QString>& noteText) {
    // Tests presence, not content: an empty summary still wins over the note and gives an empty
    // preview.
    const std::optional<QString>& source = summary ? summary : noteText;
    if (!source)
        return {};
    const QString text = source->trimmed();
    // Line breaks count as sentence ends, so a heading without punctuation stops at its line:
    // "Budget\nAll fine." gives "Budget", the final trim removing the break.
    static const QString marks = QStringLiteral(".!?。！？\n\r\u2028\u2029");
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (marks.contains(text[i]))
            return text.left(i + 1).trimmed();
    }
    return text;
}

QString recordingDetailLine(const Recording& recording, const QDateTime& now, const QTimeZone& zone,
                            const QLocale& locale) {
    QStringList parts{relativeDayLabel(recording.date, now, zone, locale)};
    if (recording.duration > 0)
        parts << timeLabel(recording.duration);
    // The trim only decides whether the name is blank; the name itself is added unchanged.
    if (recording.appName && !recording.appName->trimmed().isEmpty())
        parts << *recording.appName;
    return parts.join(QStringLiteral(" · "));
}

QString dictationDetailLine(const Dictation& dictation, const QDateTime& now, const QTimeZone& zone,
                            const QLocale& locale) {
    QStringList parts{relativeDayLabel(dictation.date, now, zone, locale)};
    // A blank name is no part: it would leave the line ending in a separator.
    if (dictation.appName && !dictation.appName->trimmed().isEmpty())
        parts << *dictation.appName;
    return parts.join(QStringLiteral(" · "));
}

QStringList meetingAppIds(const QString& appName) {
    QStringList ids;
    // The tables map desktop ids to names and several ids may share a name, so the search runs
    // through both to the end.
    for (const auto* table : {&CallApplications::callApps(), &CallApplications::browsers()}) {
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            if (it.value() == appName)
                ids << it.key();
        }
    }
    // Makes the result independent of the order in which the tables are walked.
    ids.sort();
    return ids;
}

} // namespace talvo::overview
