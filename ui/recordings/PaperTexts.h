#pragma once

// What the page of one recording says and decides, as plain functions the page's view-model and the
// tests share: the details line, the lede, the reading line, the note editor's text, the transcript's
// marks (bookmarks, the playing segment), the tag editor's rules and the player bar's arithmetic.

#include "model/Records.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace talvo::recordings {

/// The header's top line, upper-cased: "TODAY AT 3:30 PM" for a recording of today, else the abbreviated
/// date and the short time ("MAR 11, 2026, 3:30 PM"); then the length when there is one, the meeting app
/// and the source file's name, joined with " · ".
QString detailLine(const Recording& recording, const QDateTime& now, const QLocale& locale, const QTimeZone& zone);

/// The summary's first sentence: the trimmed text up to and including the first of ".!?。！？" or a line
/// break, else the whole trimmed text.
QString lede(const QString& summary);

/// The most of one transcript segment and of the summary the page shows; the rest is cut with an
/// ellipsis (see text::shownStart). A real segment or summary is far shorter; one of megabytes, written
/// by another program, would take minutes to lay out. Copies and exports keep the whole.
inline constexpr qsizetype longestShownSegment = 5000;
inline constexpr qsizetype longestShownSummary = 20000;

/// Whether the summary only repeats the transcript, as the write-up without a language model does for a
/// short transcript (the transcript itself, cleaned up, or all of its few sentences): nearly all of the
/// transcript's words, and hardly a word of its own. The page then shows the transcript once.
bool summaryRepeatsTranscript(const QString& summary, const QList<TranscriptSegment>& segments);

/// "1,234 words · 5 min read": the words with the locale's grouping, at 230 words a minute rounded down
/// (never below 1 minute). Empty without words.
QString readingLine(qint64 words, const QLocale& locale);

/// The voice note editor's text: the note when one is stored (even an empty one), else the transcript's
/// segments joined by single spaces.
QString noteEditorText(const Recording& recording);

/// A bookmark falls within 2 s of the segment, which counts as at least 1 s long.
bool hasBookmark(const TranscriptSegment& segment, const QList<double>& bookmarks);
/// The segment plays at `time` (start ≤ time < max(start + 1, end)) while the player plays.
bool isPlayingSegment(const TranscriptSegment& segment, bool playing, double time);

/// The tag typed in the editor's field: trimmed of blanks, then of "#" at both ends (in that order, so
/// "# work" keeps its blank). None when it is empty or already among `tags` (case-sensitive).
std::optional<QString> draftTag(const QStringList& tags, const QString& draft);
/// `tags` without every entry equal to `tag`, the rest in order.
QStringList withoutTag(const QStringList& tags, const QString& tag);

/// The player bar measures times against the duration, but never less than a second.
double scrubScale(double duration);
/// Where a click or drag that ended at `x` on a scrubber `width` wide plays from: held to the scrubber.
double scrubTime(double x, double width, double duration);
/// How far along the scrubber `time` lies, in points: never past its end.
double scrubOffset(double time, double width, double duration);

} // namespace talvo::recordings
