/*
 * Turns a recording's segments, its speech settings and its follow-up draft into the values an
 * inspector shows. The functions hold no state, so their results depend on the arguments and, for
 * dates and numbers, on the default locale. infoRows() gathers the rows and gets three of its
 * values from recordedValue(), languageValue() and speechModelValue(); the last two share one test
 * for Whisper, so the two rows agree. mailLink() encodes what mailParts() splits.
 */
#include "ui/recordings/InspectorTexts.h"

#include "speech/SpeechError.h"
#include "ui/kit/RelativeDay.h"

#include <QLocale>

#include <algorithm>

namespace talvo::inspector {

// A speaker's first segment creates the list and later ones are appended, which keeps transcript
// order within each group. A segment whose speaker is set but empty shares the group of those
// without a speaker.
QMap<QString, QList<TranscriptSegment>> groupSegmentsBySpeaker(const QList<TranscriptSegment>& segments) {
    QMap<QString, QList<TranscriptSegment>> groups;
    for (const TranscriptSegment& segment : segments)
        groups[segment.speaker.value_or(QString())].append(segment);
    return groups;
}

QList<SpeakerShare> speakerShares(const QList<TranscriptSegment>& segments) {
    // Counted per segment rather than through copied groups: a long meeting has thousands of segments
    // and only a few dozen speakers.
    QHash<QString, qint64> words;
    // Unlabelled words go into the total but into no entry, so the shares can add up to less than
    // 100. Rounding down does the same: three speakers with one word each get 33 percent each.
    qint64 total = 0;
    for (const TranscriptSegment& segment : segments) {
        const qint64 count = wordCount(segment.text);
        total += count;
        if (segment.speaker)
            words[*segment.speaker] += count;
    }
    // Segments without a single word give a total of 0; dividing by 1 then yields a share of 0 for
    // each speaker.
    const qint64 divisor = std::max<qint64>(total, 1);
    QList<SpeakerShare> out;
    out.reserve(words.size());
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        // In whole numbers: 29 / 100 × 100 in floating point is just under 29.
        out.append({it.key(), it.value(), int(it.value() * 100 / divisor)});
    // Code-point order: UTF-16 order differs from it only past the surrogates, so compare code points.
    std::sort(out.begin(), out.end(), [](const SpeakerShare& a, const SpeakerShare& b) {
        return std::lexicographical_compare(a.name.toUcs4().cbegin(), a.name.toUcs4().cend(),
                                            b.name.toUcs4().cbegin(), b.name.toUcs4().cend());
    });
    return out;
}

// The blank belongs to the prefix: "Speaker 2" starts an empty field, while "Speakers" is kept as
// a name.
QString renameDraft(const QString& name) {
    if (name == u"Them" || name.startsWith(u"Speaker "))
        return {};
    return name;
}

// The comparisons are case-sensitive, so "you" is accepted where "You" is refused. For "Speaker 1"
// the draft " Anna " gives "Anna".
std::optional<QString> renameTarget(const QString& name, const QString& draft) {
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty() || trimmed == name || trimmed == u"You")
        return std::nullopt;
    return trimmed;
}

namespace {

// Automatic prefers Whisper once it is installed. An explicit choice of Whisper without the
// install fails here too, and both rows then describe the engine that stands in for it.
bool usesWhisper(const SpeechSettings& s) {
    return (s.engine == SpeechEngineChoice::automatic || s.engine == SpeechEngineChoice::whisper) &&
           s.whisperInstalled;
}

// The lookup gets one spelling of an identifier: "en-US" and "en_US" both arrive as "en_US".
QString displayName(const QString& identifier) {
    QString normalised = identifier;
    normalised.replace(u'-', u'_');
    return localeDisplayName(normalised);
}

} // namespace

QString languageValue(const SpeechSettings& settings) {
    if (usesWhisper(settings)) {
        if (settings.whisperLanguage == u"auto")
            return QStringLiteral("Detected automatically");
        return displayName(settings.whisperLanguage);
    }
    return displayName(settings.localeID);
}

QString speechModelValue(const SpeechSettings& settings) {
    if (usesWhisper(settings))
        return QStringLiteral("Whisper large-v3 turbo");
    // An explicit Whisper that is not installed also gets here, and reads "Speech analyzer" when
    // that is available.
    if (settings.engine != SpeechEngineChoice::classic && settings.analyzerAvailable)
        return QStringLiteral("Speech analyzer");
    // The classic recogniser of this system.
    return QStringLiteral("PocketSphinx");
}

QString recordedValue(const QDateTime& date) {
    // infoRows() still adds the "Recorded" row for an invalid date, with an empty value.
    if (!date.isValid())
        return {};
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // The short format tells the order: in "dd/MM/yyyy" the day comes first and the year follows
    // after a blank, while "M/d/yy" has d at 2 and M at 0, so a comma goes before the year.
    const bool dayFirst = shortFormat.indexOf(u'd') < shortFormat.indexOf(u'M');
    const QString year = locale.toString(local.date(), QStringLiteral("yyyy"));
    const QString day = dayAndMonth(local.date(), locale) + (dayFirst ? QStringLiteral(" ") : QStringLiteral(", ")) + year;
    return day + QStringLiteral(", ") + hoursAndMinutes(local.time(), locale);
}

QList<InfoRow> infoRows(const Recording& recording, int speakerCount, const SpeechSettings& settings) {
    QList<InfoRow> rows;
    rows.append({QStringLiteral("Recorded"), recordedValue(recording.date)});
    rows.append({QStringLiteral("Length"), timeLabel(recording.duration)});
    if (recording.appName && !recording.appName->trimmed().isEmpty())
        rows.append({QStringLiteral("App"), *recording.appName});
    if (recording.kind == RecordingKind::meeting)
        rows.append({QStringLiteral("Speakers"), QString::number(speakerCount)});
    rows.append({QStringLiteral("Words"), QLocale().toString(recording.wordCount())});
    rows.append({QStringLiteral("Language"), languageValue(settings)});
    rows.append({QStringLiteral("Speech model"), speechModelValue(settings)});
    return rows;
}

MailParts mailParts(const QString& draft) {
    // A carriage return before a line feed makes one line break that is not a lone line feed; a draft
    // whose line breaks are all of that kind has no subject line.
    qsizetype feed = -1;
    for (qsizetype i = 0; i < draft.size(); ++i) {
        if (draft[i] == u'\n' && (i == 0 || draft[i - 1] != u'\r')) {
            feed = i;
            break;
        }
    }
    // The prefix is 8 characters long and has no line feed, so feed is at least 8 here and the
    // length below cannot be negative. "Subject: Hi\nBody" has its feed at 11: three characters
    // from 8 on, trimmed, give "Hi", and the rest gives "Body".
    if (feed >= 0 && draft.startsWith(u"subject:", Qt::CaseInsensitive))
        return {draft.mid(8, feed - 8).trimmed(), draft.mid(feed + 1).trimmed()};
    return {QStringLiteral("Follow-up"), draft};
}

QUrl mailLink(const QString& draft) {
    const MailParts parts = mailParts(draft);
    // Built by hand: QUrlQuery leaves "+" and "&" ambiguous in values.
    const QByteArray link = "mailto:?subject=" + QUrl::toPercentEncoding(parts.subject) +
                            "&body=" + QUrl::toPercentEncoding(parts.body);
    // The bytes are already encoded, "a+b" as "a%2Bb", and are parsed as such. Strict parsing
    // returns an invalid link instead of repairing one, so callers should test isValid().
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

} // namespace talvo::inspector
