/*
 * Works out the wording of a recording's page and the rules behind its marks, tags and scrubber.
 * The functions keep no state: time zone, locale and current time come in as arguments where they
 * matter. Two groups must stay in step. scrubTime() and scrubOffset() convert in opposite
 * directions over the same scrubScale(), and hasBookmark() and isPlayingSegment() both treat a
 * segment as at least one second long.
 */
#include "ui/recordings/PaperTexts.h"

#include "model/TextUnits.h"
#include "ui/recordings/DayGrouping.h"

#include <QSet>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace talvo::recordings {

namespace {

// ICU writes the locale's abbreviated date styles, which QLocale does not have.
QString icuFormat(const QDateTime& date, icu::DateFormat::EStyle dateStyle, const QLocale& locale,
                  const QTimeZone& zone) {
    const icu::Locale where(locale.name().toUtf8().constData());
    // kNone leaves the date out altogether, for the line that already says "Today at"; the other
    // styles write date and time together.
    std::unique_ptr<icu::DateFormat> format(
        dateStyle == icu::DateFormat::kNone
            ? icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where)
            : icu::DateFormat::createDateTimeInstance(dateStyle, icu::DateFormat::kShort, where));
    if (!format) // ICU without locale data: Qt's short form rather than nothing
        return locale.toString(date.toTimeZone(zone), QLocale::ShortFormat);
    const QByteArray zoneId = zone.id();
    // The formatter takes ownership of the zone, so nothing is freed here. It must be set before
    // formatting, or the time would come out in ICU's default zone.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.constData(), int(zoneId.size())))));
    icu::UnicodeString out;
    // UDate counts milliseconds since the epoch, the same unit Qt returns.
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    // Both sides hold UTF-16, so the characters are copied unconverted. The length is passed
    // because ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

QString detailLine(const Recording& recording, const QDateTime& now, const QLocale& locale, const QTimeZone& zone) {
    QStringList parts;
    // Both days are taken in the given zone, not in UTC or the zone a date carries, so "today" and
    // the printed time agree.
    if (dayKey(recording.date, zone) == dayKey(now, zone))
        parts << QStringLiteral("Today at ") + icuFormat(recording.date, icu::DateFormat::kNone, locale, zone);
    else
        parts << icuFormat(recording.date, icu::DateFormat::kMedium, locale, zone);
    if (recording.duration > 0)
        parts << timeLabel(recording.duration);
    // Blank names are no parts: they would leave two separators side by side.
    if (recording.appName && !recording.appName->trimmed().isEmpty())
        parts << *recording.appName;
    if (recording.sourceFileName && !recording.sourceFileName->trimmed().isEmpty())
        parts << *recording.sourceFileName;
    // Upper-casing comes last and so covers names as well: "call.m4a" reads "CALL.M4A".
    return parts.join(QStringLiteral(" \u00B7 ")).toUpper();
}

// The end mark stays and a line break is trimmed off: "Done! More." gives "Done!", and
// "Plan\nMore" gives "Plan".
QString lede(const QString& summary) {
    // A sentence of a summary that has no end is not laid out whole.
    const QString text = talvo::text::shownStart(summary.trimmed());
    static const QString ends = QStringLiteral(".!?\u3002\uFF01\uFF1F\n\r");
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (ends.contains(text[i]))
            return text.left(i + 1).trimmed();
    }
    return text;
}

// Two tests must pass: the summary is long enough beside the transcript, and nearly all its words
// occur there. For 100 spoken words, 69 summary words fail the first test (690 < 700) and 70 pass;
// of those 70, up to 7 may be missing from the transcript.
bool summaryRepeatsTranscript(const QString& summary, const QList<TranscriptSegment>& segments) {
    const auto words = [](const QString& part) {
        return text::splitWhereNot(text::foldForSearch(part), isAlphanumeric);
    };
    const QStringList own = words(summary);
    if (own.isEmpty())
        return false;
    qsizetype spoken = 0;
    for (const TranscriptSegment& segment : segments)
        spoken += wordCount(segment.text);
    // A summary much shorter than the transcript summarises it (checked first: a long meeting's transcript
    // is never split into words here).
    if (spoken == 0 || own.size() * 10 < spoken * 7)
        return false;
    QSet<QString> transcript;
    for (const TranscriptSegment& segment : segments)
        for (const QString& word : words(segment.text))
            transcript.insert(word);
    // Repeated words count each time they occur in the summary, since own is a list and only the
    // transcript side is a set.
    const auto fresh = std::count_if(own.cbegin(), own.cend(), [&](const QString& w) { return !transcript.contains(w); });
    // The clean-up may write a number as figures: a few words of its own (one in ten) still repeat it.
    return fresh <= std::max<qsizetype>(2, own.size() / 10);
}

QString readingLine(qint64 words, const QLocale& locale) {
    if (words < 1)
        return {};
    // Whole-number division rounds down: 689 words give 2 minutes, 690 give 3, and 100 words are
    // lifted from 0 to 1.
    const qint64 minutes = std::max<qint64>(1, words / 230);
    return locale.toString(words) + QStringLiteral(" words \u00B7 ") + QString::number(minutes) +
           QStringLiteral(" min read");
}

QString noteEditorText(const Recording& recording) {
    if (recording.noteText)
        return *recording.noteText;
    QStringList texts;
    texts.reserve(recording.segments.size());
    for (const TranscriptSegment& s : recording.segments)
        texts << s.text;
    return texts.join(u' ');
}

// Both ends count. A segment from 10 to 10.4 is taken to end at 11, so bookmarks from 8 to 13 mark
// it. One bookmark can mark neighbouring segments.
bool hasBookmark(const TranscriptSegment& segment, const QList<double>& bookmarks) {
    const double until = std::max(segment.start + 1, segment.end) + 2;
    return std::any_of(bookmarks.begin(), bookmarks.end(),
                       [&](double b) { return segment.start - 2 <= b && b <= until; });
}

// The end is exclusive, so a segment that starts where a longer one ends takes over at that
// instant. One from 10 to 10.3 stays marked until 11, overlapping its successor.
bool isPlayingSegment(const TranscriptSegment& segment, bool playing, double time) {
    return playing && segment.start <= time && time < std::max(segment.start + 1, segment.end);
}

// Marks inside the tag stay: "##a#b#" gives "a#b". For "###" the first loop uses up the text, the
// second does not run, and the empty rest is refused.
std::optional<QString> draftTag(const QStringList& tags, const QString& draft) {
    QString tag = draft.trimmed();
    qsizetype first = 0, last = tag.size();
    while (first < last && tag[first] == u'#')
        ++first;
    while (last > first && tag[last - 1] == u'#')
        --last;
    tag = tag.mid(first, last - first);
    if (tag.isEmpty() || tags.contains(tag, Qt::CaseSensitive))
        return std::nullopt;
    return tag;
}

QStringList withoutTag(const QStringList& tags, const QString& tag) {
    QStringList out;
    for (const QString& t : tags)
        if (t != tag)
            out << t;
    return out;
}

// An infinite or undefined duration counts as one second, so the scale is finite and at least 1,
// and can be divided by.
double scrubScale(double duration) {
    return std::isfinite(duration) ? std::max(duration, 1.0) : 1.0;
}

// At 150 of 200 points in a 120 second recording this gives 0.75 × 120 = 90 seconds. The negated
// test also catches a width that is not a number.
double scrubTime(double x, double width, double duration) {
    if (!(width > 0))
        return 0;
    return std::clamp(x / width, 0.0, 1.0) * scrubScale(duration);
}

// The way back: 90 of 120 seconds on 200 points lies at 150, and 130 seconds is held at 200.
double scrubOffset(double time, double width, double duration) {
    if (!std::isfinite(time) || time <= 0 || !(width > 0))
        return 0;
    return std::min(1.0, time / scrubScale(duration)) * width;
}

} // namespace talvo::recordings
