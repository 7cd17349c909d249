/*
 * Compares and hashes the records, turns their enumerations into stored names and back, and builds
 * their texts, word counts and labels. Equality and hashing walk the same kind of field list from
 * RecordFields.h and pick an overload of same or hashField by each field's type. The two overload
 * sets belong together: values that same calls equal must get equal hashes, or lookups in a QHash
 * or QSet fail, so a change to one needs the matching change in the other. No function here keeps
 * state between calls.
 */
#include "model/Records.h"

#include "model/RawValues.h"
#include "model/RecordFields.h"
#include "model/TextClasses.h"
#include "model/TextUnits.h"

#include <QChar>
#include <QHash>

#include <cmath>
#include <limits>
#include <type_traits>

namespace talvo {

// The record overloads below would hide Qt's own for plain values.
using ::qHash;

namespace {

// In the order of the enumerators, as is the list of status names below. These texts are what is
// stored, so renaming one makes existing data unreadable under the old name.
constexpr const char* kindNames[] = {"meeting", "note", "file"};
constexpr const char* statusNames[] = {"recording", "transcribing", "ready", "failed"};

// Canonical equivalence: equal once both are in normalisation form C. Most texts are already
// equal code unit for code unit, so that is tried first.
bool sameText(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // For example, "é" as the single U+00E9 equals "e" followed by U+0301.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Two absent texts are equal, but an absent text differs from one that is present and empty.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}

bool sameTexts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameText(a[i], b[i]))
            return false;
    }
    return true;
}

size_t hashText(const QString& s, size_t seed) {
    // Hash the normalised form so that canonically equivalent texts hash alike.
    return qHash(s.normalized(QString::NormalizationForm_C), seed);
}

size_t hashNumber(double d, size_t seed) {
    return qHash(d == 0 ? 0.0 : d, seed); // 0 and -0 are equal, so they must hash alike
}

// Presence goes into the hash first, and `f` runs only when there is a value, with the seed that
// already carries it.
template <typename T, typename F> size_t hashOptional(const std::optional<T>& v, size_t seed, F f) {
    seed = qHash(v.has_value(), seed);
    return v ? f(*v, seed) : seed;
}

// Each hash is the seed of the next, so the order of the texts counts, as it does in sameTexts.
size_t hashTexts(const QStringList& list, size_t seed) {
    seed = qHash(list.size(), seed);
    for (const QString& s : list)
        seed = hashText(s, seed);
    return seed;
}

template <typename T> size_t hashList(const QList<T>& list, size_t seed) {
    seed = qHash(list.size(), seed);
    for (const T& v : list)
        seed = qHash(v, seed);
    return seed;
}

// Invalid dates share one number because sameDate calls them equal. The time zone is left out:
// 10:00 at +02:00 and 08:00 UTC are the same moment and hash alike.
size_t hashDate(const QDateTime& d, size_t seed) {
    return qHash(d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), seed);
}

bool sameDate(const QDateTime& a, const QDateTime& b) {
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}

// Unicode White_Space plus the line breaks; U+0085 and U+2028/9 are White_Space already.
bool isSeparator(char32_t c) {
    // The range 0x09 to 0x0D is tab, line feed, vertical tab, form feed and carriage return.
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // The range ends before U+200B, the zero width space, which therefore does not split a
        // word.
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

QString rawValue(RecordingKind kind) {
    return rawvalues::text(kind, kindNames);
}

std::optional<RecordingKind> recordingKindFromRaw(QStringView raw) {
    return rawvalues::parse<RecordingKind>(raw, kindNames);
}

QList<RecordingKind> allRecordingKinds() {
    return {RecordingKind::meeting, RecordingKind::note, RecordingKind::file};
}

QString rawValue(Recording::Status status) {
    return rawvalues::text(status, statusNames);
}

std::optional<Recording::Status> recordingStatusFromRaw(QStringView raw) {
    return rawvalues::parse<Recording::Status>(raw, statusNames);
}

TaskItem TaskItem::make(const QString& text) {
    return TaskItem{QUuid::createUuid(), text, false};
}

QString Recording::transcriptText() const {
    QString out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment& s = segments[i];
        // The line break goes before each segment but the first, so the text has no trailing one.
        // A segment with empty text and no speaker still takes up a line.
        if (i > 0)
            out += QLatin1Char('\n');
        if (s.speaker) {
            out += *s.speaker;
            out += QLatin1String(": ");
        }
        out += s.text;
    }
    return out;
}

QString Recording::fullText() const {
    QStringList taskTexts;
    taskTexts.reserve(tasks.size());
    for (const TaskItem& t : tasks)
        taskTexts << t.text;
    // An absent summary or note becomes an empty part, so its line stays, blank, and the parts
    // keep their order.
    const QStringList parts{title,
                            summary.value_or(QString()),
                            noteText.value_or(QString()),
                            highlights.join(QLatin1Char(' ')),
                            taskTexts.join(QLatin1Char(' ')),
                            transcriptText()};
    return parts.join(QLatin1Char('\n'));
}

qint64 Recording::wordCount() const {
    qint64 n = 0;
    // Speaker names are not counted, and a word never runs on from one segment into the next. The
    // qualified name is needed because the member wordCount hides the free function.
    for (const TranscriptSegment& s : segments)
        n += talvo::wordCount(s.text);
    return n;
}

qint64 wordCount(const QString& text) {
    // Text of ASCII alone has one character per code unit (CR LF is one, but both are separators):
    // counted without the grapheme cursor, which is most of the time a long meeting's count takes.
    qint64 words = 0;
    bool inWord = false;
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            // One code unit outside ASCII drops the count so far; the text is then counted again
            // from its start by graphemes.
            ascii = false;
            break;
        }
        if (isSeparator(u)) {
            inWord = false;
        } else if (!inWord) {
            // A word is counted at its first character: in "a  b", "a" makes 1, the two spaces end
            // the word, and "b" makes 2.
            inWord = true;
            ++words;
        }
    }
    if (ascii)
        return words;
    // A character is a separator when its first code point is one (its marks go with it).
    words = 0;
    inWord = false;
    text::GraphemeCursor cursor(text);
    // The cursor gives the end of the next character, or -1 after the last; that end is the start
    // of the one that follows.
    for (qsizetype start = 0, end; (end = cursor.next()) != -1; start = end) {
        char32_t first = text[start].unicode();
        // A surrogate pair is joined into its code point. The bound keeps the second read within
        // the character, so a lone high surrogate stays as it is and counts as part of a word.
        if (QChar::isHighSurrogate(first) && start + 1 < end)
            first = QChar::surrogateToUcs4(text[start], text[start + 1]);
        if (isSeparator(first)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

QString timeLabel(double seconds) {
    qint64 s = 0;
    // NaN, both infinities, zero and negative input leave `s` at 0, which gives "0:00".
    if (std::isfinite(seconds) && seconds > 0) {
        const double whole = std::floor(seconds);
        // Converting a double outside the range of qint64 is undefined, so the limit lies a little
        // below 2^63, about 9.22e18.
        s = whole >= 9.2e18 ? std::numeric_limits<qint64>::max() : static_cast<qint64>(whole);
    }
    const qint64 minutes = (s % 3600) / 60;
    const qint64 secs = s % 60;
    // 245 seconds give "4:05"; 3723 give 1 hour, 123 / 60 = 2 minutes and 3 seconds, "1:02:03".
    // Hours are not wrapped into days.
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", minutes, secs);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, minutes, secs);
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// One field's comparison and hash, by its type: texts by canonical equivalence, numbers by value, dates
// by their moment.
bool same(const QString& a, const QString& b) {
    return sameText(a, b);
}
bool same(const std::optional<QString>& a, const std::optional<QString>& b) {
    return sameText(a, b);
}
bool same(const QStringList& a, const QStringList& b) {
    return sameTexts(a, b);
}
bool same(const QDateTime& a, const QDateTime& b) {
    return sameDate(a, b);
}
// Takes the types without an overload above, such as ids, enumerations, numbers and lists of
// records; an exact non-template match is preferred to it.
template <typename T> bool same(const T& a, const T& b) {
    return a == b;
}

size_t hashField(const QString& v, size_t seed) {
    return hashText(v, seed);
}
size_t hashField(const std::optional<QString>& v, size_t seed) {
    return hashOptional(v, seed, hashText);
}
size_t hashField(const QStringList& v, size_t seed) {
    return hashTexts(v, seed);
}
size_t hashField(const QDateTime& v, size_t seed) {
    return hashDate(v, seed);
}
size_t hashField(double v, size_t seed) {
    return hashNumber(v, seed);
}
size_t hashField(const std::optional<double>& v, size_t seed) {
    return hashOptional(v, seed, hashNumber);
}
// As a non-template it wins over the overload for QList<T>, so that each number passes through
// hashNumber.
size_t hashField(const QList<double>& list, size_t seed) {
    seed = qHash(list.size(), seed);
    for (double d : list)
        seed = hashNumber(d, seed);
    return seed;
}
size_t hashField(const std::optional<QList<double>>& v, size_t seed) {
    // A lambda, because the overloaded name hashField alone would not tell the template which
    // function is meant.
    return hashOptional(v, seed, [](const QList<double>& list, size_t s) { return hashField(list, s); });
}
template <typename T> size_t hashField(const QList<T>& list, size_t seed) {
    return hashList(list, seed);
}
// The fallback for ids, flags and enumerations; lists go to the more specialised template above.
template <typename T> size_t hashField(const T& v, size_t seed) {
    if constexpr (std::is_enum_v<T>)
        return qHash(static_cast<int>(v), seed);
    else
        return qHash(v, seed);
}

template <class Record> bool sameRecord(const Record& a, const Record& b) {
    return allFields<Record>([&](const auto& field) { return same(a.*field.member, b.*field.member); });
}

template <class Record> size_t hashRecord(const Record& v, size_t seed) {
    // The seed runs through the fields in turn, so equal values in different fields still affect
    // the hash differently.
    forEachField<Record>([&](const auto& field) { seed = hashField(v.*field.member, seed); });
    return seed;
}

} // namespace

// The == of QList uses these operators for the segments and tasks of a Recording, so texts nested
// there also compare by canonical equivalence.
bool operator==(const TranscriptSegment& a, const TranscriptSegment& b) {
    return sameRecord(a, b);
}
bool operator==(const TaskItem& a, const TaskItem& b) {
    return sameRecord(a, b);
}
bool operator==(const Recording& a, const Recording& b) {
    return sameRecord(a, b);
}
bool operator==(const Dictation& a, const Dictation& b) {
    return sameRecord(a, b);
}
bool operator==(const Snippet& a, const Snippet& b) {
    return sameRecord(a, b);
}
bool operator==(const DictionaryEntry& a, const DictionaryEntry& b) {
    return sameRecord(a, b);
}

size_t qHash(const TranscriptSegment& v, size_t seed) {
    return hashRecord(v, seed);
}
size_t qHash(const TaskItem& v, size_t seed) {
    return hashRecord(v, seed);
}
size_t qHash(const Recording& v, size_t seed) {
    return hashRecord(v, seed);
}
size_t qHash(const Dictation& v, size_t seed) {
    return hashRecord(v, seed);
}
size_t qHash(const Snippet& v, size_t seed) {
    return hashRecord(v, seed);
}
size_t qHash(const DictionaryEntry& v, size_t seed) {
    return hashRecord(v, seed);
}

} // namespace talvo
