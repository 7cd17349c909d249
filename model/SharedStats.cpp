/*
 * Converts a statistics record to compact JSON and back, and works out the path it is written to.
 * Encoding and decoding share one set of keys and one date form, so a change to either must be
 * made on both sides. The path is built in steps: the raw group gives an identifier, that gives a
 * container folder, and that gives the file. An empty result at one step carries through to the
 * last, and then nothing is written.
 */
#include "model/SharedStats.h"

#include "model/AtomicFile.h"
#include "model/JsonWriter.h"

#include "talvo/BuildConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>

namespace talvo {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 referenceEpochMs = 978307200000LL;

// Judges the value, not its spelling: 3 and 3.0 pass, 3.5 fails. A missing key or a string already
// fails at isDouble().
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && std::trunc(v.toDouble()) == v.toDouble();
}

// A date of the file: seconds whose milliseconds since 1970 a JSON number holds exactly (some 285,000
// years either way). Beyond that no moment is meant, the conversion to milliseconds would overflow, and
// the date would not read back as it was written.
std::optional<QDateTime> readDate(const QJsonValue& v) {
    const double ms = std::round(v.toDouble() * 1000.0) + double(referenceEpochMs);
    // The limit is 2^53. The comparison is negated so that a NaN, for which every comparison is
    // false, is refused too.
    if (!(std::abs(ms) <= 9007199254740992.0))
        return std::nullopt;
    return SharedStats::fromReferenceSeconds(v.toDouble());
}

} // namespace

// A moment one and a half seconds after the reference gives 1.5; moments before it give negative
// numbers.
double SharedStats::referenceSeconds(const QDateTime& moment) {
    return double(moment.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

// Rounds to the nearest millisecond, because most decimal fractions have no exact double and
// truncating could lose one. std::llround gives no usable result beyond its range, so dates read
// from a file pass the check in readDate first.
QDateTime SharedStats::fromReferenceSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + std::llround(seconds * 1000.0), Qt::UTC);
}

QByteArray SharedStats::encode() const {
    JsonWriter w(JsonWriter::Style::compact);
    w.beginObject();
    w.key("wordsToday");
    w.value(wordsToday);
    w.key("totalWords");
    w.value(totalWords);
    w.key("streak");
    w.value(streak);
    w.key("minutesSaved");
    w.value(minutesSaved);
    w.key("lastWeek");
    w.beginArray();
    for (qint64 words : lastWeek)
        w.value(words);
    w.endArray();
    // An unset optional leaves its key out altogether, which decode reads back as unset.
    if (recordingKind) {
        w.key("recordingKind");
        w.value(*recordingKind);
    }
    if (recordingStarted) {
        w.key("recordingStarted");
        w.value(referenceSeconds(*recordingStarted));
    }
    if (lastNoteTitle) {
        w.key("lastNoteTitle");
        w.value(*lastNoteTitle);
    }
    w.key("updated");
    w.value(referenceSeconds(updated));
    w.endObject();
    return w.take();
}

std::optional<SharedStats> SharedStats::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // Types are checked before the fields are filled, because toInteger() below would quietly turn
    // a missing or mistyped value into 0.
    for (const char* key : {"wordsToday", "totalWords", "streak", "minutesSaved"}) {
        if (!isInteger(o.value(QLatin1StringView(key))))
            return std::nullopt;
    }
    if (!o.value(u"lastWeek").isArray() || !o.value(u"updated").isDouble())
        return std::nullopt;
    SharedStats s;
    s.wordsToday = o.value(u"wordsToday").toInteger();
    s.totalWords = o.value(u"totalWords").toInteger();
    s.streak = o.value(u"streak").toInteger();
    s.minutesSaved = o.value(u"minutesSaved").toInteger();
    for (const QJsonValue& v : o.value(u"lastWeek").toArray()) {
        if (!isInteger(v))
            return std::nullopt;
        s.lastWeek << v.toInteger();
    }
    // Absent and null both mean unset, while any other wrong type rejects the whole record. The
    // start time and the note title follow the same rule.
    const QJsonValue kind = o.value(u"recordingKind");
    if (kind.isString())
        s.recordingKind = kind.toString();
    else if (!kind.isNull() && !kind.isUndefined())
        return std::nullopt;
    const QJsonValue started = o.value(u"recordingStarted");
    if (started.isDouble()) {
        s.recordingStarted = readDate(started);
        if (!s.recordingStarted)
            return std::nullopt;
    } else if (!started.isNull() && !started.isUndefined()) {
        return std::nullopt;
    }
    const QJsonValue title = o.value(u"lastNoteTitle");
    if (title.isString())
        s.lastNoteTitle = title.toString();
    else if (!title.isNull() && !title.isUndefined())
        return std::nullopt;
    const std::optional<QDateTime> updated = readDate(o.value(u"updated"));
    if (!updated)
        return std::nullopt;
    s.updated = *updated;
    return s;
}

SharedStatsFile::SharedStatsFile(std::function<std::optional<QString>()> groupSource, QString dataHome)
    : m_groupSource(std::move(groupSource)), m_dataHome(std::move(dataHome)) {}

SharedStatsFile SharedStatsFile::standard() {
    return SharedStatsFile([] { return std::optional<QString>(QString::fromUtf8(build::appGroup)); },
                           QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

std::optional<QString> SharedStatsFile::appGroupIdentifier() const {
    // Calling an empty std::function would throw, so a missing source counts as no identifier.
    const std::optional<QString> raw = m_groupSource ? m_groupSource() : std::nullopt;
    if (!raw || raw->isEmpty() || raw->contains(u"$(") || raw->startsWith(u'.'))
        return std::nullopt;
    return raw;
}

std::optional<QString> SharedStatsFile::containerFolder() const {
    // A leading dot was already refused, so ".." cannot climb out of the data folder. With an
    // empty m_dataHome the path would start at the file system's root.
    const std::optional<QString> group = appGroupIdentifier();
    // The identifier names one folder; anything that would reach elsewhere gets no container.
    if (!group || group->contains(u'/') || group->contains(QChar(0)) || m_dataHome.isEmpty())
        return std::nullopt;
    return m_dataHome + u'/' + *group;
}

std::optional<QString> SharedStatsFile::statsFilePath() const {
    const std::optional<QString> folder = containerFolder();
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/widget-stats.json");
}

void SharedStatsFile::write(const SharedStats& stats) const {
    const std::optional<QString> path = statsFilePath();
    if (!path)
        return;
    writeFileAtomically(*path, stats.encode());
}

} // namespace talvo
