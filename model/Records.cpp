#include "model/Records.h"

#include "model/RawValues.h"
#include "model/TextClasses.h"
#include "model/TextUnits.h"

#include <QChar>
#include <QHash>

#include <cmath>
#include <limits>

namespace talvo {

// The record overloads below would hide Qt's own for plain values.
using ::qHash;

namespace {

constexpr const char* kindNames[] = {"meeting", "note", "file"};
constexpr const char* statusNames[] = {"recording", "transcribing", "ready", "failed"};

// Canonical equivalence: equal once both are in normalisation form C. Most texts are already
// equal code unit for code unit, so that is tried first.
bool sameText(const QString& a, const QString& b) {
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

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

template <typename T, typename F> size_t hashOptional(const std::optional<T>& v, size_t seed, F f) {
    seed = qHash(v.has_value(), seed);
    return v ? f(*v, seed) : seed;
}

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
    for (const TranscriptSegment& s : segments)
        n += talvo::wordCount(s.text);
    return n;
}

qint64 wordCount(const QString& text) {
    // A character is a separator when its first code point is one (its marks go with it).
    qint64 words = 0;
    bool inWord = false;
    text::GraphemeCursor cursor(text);
    for (qsizetype start = 0, end; (end = cursor.next()) != -1; start = end) {
        char32_t first = text[start].unicode();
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
    if (std::isfinite(seconds) && seconds > 0) {
        const double whole = std::floor(seconds);
        s = whole >= 9.2e18 ? std::numeric_limits<qint64>::max() : static_cast<qint64>(whole);
    }
    const qint64 minutes = (s % 3600) / 60;
    const qint64 secs = s % 60;
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", minutes, secs);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, minutes, secs);
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool operator==(const TranscriptSegment& a, const TranscriptSegment& b) {
    return a.id == b.id && a.start == b.start && a.end == b.end && sameText(a.speaker, b.speaker) &&
           sameText(a.text, b.text);
}

bool operator==(const TaskItem& a, const TaskItem& b) {
    return a.id == b.id && sameText(a.text, b.text) && a.done == b.done;
}

bool operator==(const Recording& a, const Recording& b) {
    return a.id == b.id && a.kind == b.kind && sameText(a.title, b.title) && sameDate(a.date, b.date) &&
           a.duration == b.duration && sameText(a.appName, b.appName) &&
           sameText(a.sourceFileName, b.sourceFileName) && sameTexts(a.audioFiles, b.audioFiles) &&
           a.segments == b.segments && sameText(a.summary, b.summary) &&
           sameTexts(a.highlights, b.highlights) && a.tasks == b.tasks &&
           sameText(a.followUpEmail, b.followUpEmail) && sameText(a.noteText, b.noteText) &&
           sameTexts(a.tags, b.tags) && a.status == b.status && sameText(a.errorMessage, b.errorMessage) &&
           a.progress == b.progress && a.bookmarks == b.bookmarks && sameText(a.stage, b.stage) &&
           sameText(a.sourceURL, b.sourceURL);
}

bool operator==(const Dictation& a, const Dictation& b) {
    return a.id == b.id && sameDate(a.date, b.date) && sameText(a.text, b.text) &&
           sameText(a.rawText, b.rawText) && sameText(a.appName, b.appName) &&
           sameText(a.bundleID, b.bundleID) && a.duration == b.duration && sameText(a.audioFile, b.audioFile);
}

bool operator==(const Snippet& a, const Snippet& b) {
    return a.id == b.id && sameText(a.trigger, b.trigger) && sameText(a.text, b.text);
}

bool operator==(const DictionaryEntry& a, const DictionaryEntry& b) {
    return a.id == b.id && sameText(a.heard, b.heard) && sameText(a.written, b.written);
}

size_t qHash(const TranscriptSegment& v, size_t seed) {
    seed = qHash(v.id, seed);
    seed = hashNumber(v.start, seed);
    seed = hashNumber(v.end, seed);
    seed = hashOptional(v.speaker, seed, hashText);
    return hashText(v.text, seed);
}

size_t qHash(const TaskItem& v, size_t seed) {
    seed = qHash(v.id, seed);
    seed = hashText(v.text, seed);
    return qHash(v.done, seed);
}

size_t qHash(const Recording& v, size_t seed) {
    seed = qHash(v.id, seed);
    seed = qHash(static_cast<int>(v.kind), seed);
    seed = hashText(v.title, seed);
    seed = hashDate(v.date, seed);
    seed = hashNumber(v.duration, seed);
    seed = hashOptional(v.appName, seed, hashText);
    seed = hashOptional(v.sourceFileName, seed, hashText);
    seed = hashTexts(v.audioFiles, seed);
    seed = hashList(v.segments, seed);
    seed = hashOptional(v.summary, seed, hashText);
    seed = hashTexts(v.highlights, seed);
    seed = hashList(v.tasks, seed);
    seed = hashOptional(v.followUpEmail, seed, hashText);
    seed = hashOptional(v.noteText, seed, hashText);
    seed = hashTexts(v.tags, seed);
    seed = qHash(static_cast<int>(v.status), seed);
    seed = hashOptional(v.errorMessage, seed, hashText);
    seed = hashOptional(v.progress, seed, hashNumber);
    seed = hashOptional(v.bookmarks, seed, [](const QList<double>& list, size_t s) {
        s = qHash(list.size(), s);
        for (double d : list)
            s = hashNumber(d, s);
        return s;
    });
    seed = hashOptional(v.stage, seed, hashText);
    return hashOptional(v.sourceURL, seed, hashText);
}

size_t qHash(const Dictation& v, size_t seed) {
    seed = qHash(v.id, seed);
    seed = hashDate(v.date, seed);
    seed = hashText(v.text, seed);
    seed = hashText(v.rawText, seed);
    seed = hashOptional(v.appName, seed, hashText);
    seed = hashOptional(v.bundleID, seed, hashText);
    seed = hashNumber(v.duration, seed);
    return hashOptional(v.audioFile, seed, hashText);
}

size_t qHash(const Snippet& v, size_t seed) {
    seed = qHash(v.id, seed);
    seed = hashText(v.trigger, seed);
    return hashText(v.text, seed);
}

size_t qHash(const DictionaryEntry& v, size_t seed) {
    seed = qHash(v.id, seed);
    seed = hashText(v.heard, seed);
    return hashText(v.written, seed);
}

} // namespace talvo
