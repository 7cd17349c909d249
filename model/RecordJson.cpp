/*
 * Turns library records into JSON bytes and back, one typed field at a time along the lists in
 * RecordFields.h. Writing goes from encode through write and writeRecord to a writeField overload
 * chosen by the member's type. Reading parses the bytes with simdjson, then decodeRecord sends
 * each field through a read overload into a Fields reader, which remembers the first failure.
 * Decoding is all or nothing: one bad field rejects its record, and with it the list or recording
 * that holds it. Dates and ids have hand-written formatters and parsers at both ends. Each
 * decoding function keeps a parser per thread, and results must be taken out of it before its next
 * parse.
 */
#include "model/RecordJson.h"

#include "model/JsonWriter.h"
#include "model/RecordFields.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace talvo::recordjson {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// ---- dates and ids ------------------------------------------------------------------------------

qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end and the month lengths follow
    // one formula. January and February therefore belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399. January of year 0
    // becomes year -1, era -1, yoe 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For January or February 9 is added, for later months 3 is taken off by unsigned wrap-around,
    // so March is 0 and February 11.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 gives
    // 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// Reads exactly n decimal digits starting at `at`; signs and spaces fail. `out` is set only on
// success, so callers must test the result before using it.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
    if (at + n > s.size())
        return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// Gives -1 for anything but a hex digit, which parseUuid relies on to reject a dash in the wrong
// place.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Accepts the plain 36-character form, in either letter case and without braces.
std::optional<QUuid> parseUuid(std::string_view s) {
    if (s.size() != 36)
        return std::nullopt;
    uchar bytes[16];
    int b = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        // Each group between dashes has an even number of digits, so a pair never spans a valid
        // dash and i + 1 stays at 35 or less. The groups give 4 + 2 + 2 + 2 + 6 = 16 bytes, just
        // filling the array.
        const int hi = hexValue(s[i]), lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[b++] = static_cast<uchar>(hi << 4 | lo);
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
}

namespace {

// ---- fast forms for writing: formatting through QDateTime and QUuid dominates a large save ------

constexpr size_t isoDateLength = 20; // 2024-05-01T09:30:15Z

// Civil date of a day number (days since 1970-01-01), proleptic Gregorian.
void civilFromDays(qint64 z, qint64& y, unsigned& m, unsigned& d) {
    // Undoes daysFromCivil, and the two must keep the same day offset and March-based year. Day 0
    // becomes 719468, which gives era 4, doe 135080, yoe 369 and doy 306.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March: 0 to 9 are March to December, 10 and 11 are January and
    // February of the next calendar year, hence the added year below. With doy 306, mp is 10, d is
    // 1, m is 1 and y is 369 + 1600 + 1 = 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = qint64(yoe) + era * 400 + (m <= 2);
}

// Fills from the right with leading zeros, so 5 in width 2 gives "05". The value must not be
// negative, digits beyond the width are dropped, and no terminator is written.
void putDigits(char* at, qint64 value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

// The moment in UTC, cut to the whole second at or before it.
void formatIsoDate(const QDateTime& date, char* out) {
    // An invalid date is written as the epoch, 1970-01-01T00:00:00Z, so a date key still gets a
    // readable value.
    const qint64 ms = date.isValid() ? date.toMSecsSinceEpoch() : 0;
    // Plain division would round moments before 1970 towards zero, that is, later. Here -1 ms
    // gives second -1, day -1 and rest 86399, written as 1969-12-31T23:59:59Z.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const qint64 days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const qint64 rest = secs - days * 86400;
    qint64 y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    y = std::clamp<qint64>(y, 0, 9999); // four year digits, so that the file always reads back
    putDigits(out, y, 4);
    out[4] = '-';
    putDigits(out + 5, m, 2);
    out[7] = '-';
    putDigits(out + 8, d, 2);
    out[10] = 'T';
    putDigits(out + 11, rest / 3600, 2);
    out[13] = ':';
    putDigits(out + 14, rest / 60 % 60, 2);
    out[16] = ':';
    putDigits(out + 17, rest % 60, 2);
    out[19] = 'Z';
}

// The buffer has no terminating zero, so its length must go along with it.
void writeDate(JsonWriter& w, const QDateTime& date) {
    char buf[isoDateLength];
    formatIsoDate(date, buf);
    w.asciiValue(buf, isoDateLength);
}

void writeUuid(JsonWriter& w, const QUuid& id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toRfc4122();
    char buf[36];
    size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            buf[at++] = '-';
        // A plain char may be signed; without the cast a byte of 0x80 or more could shift to a
        // negative index into hex.
        const auto b = uchar(bytes[i]);
        buf[at++] = hex[b >> 4];
        buf[at++] = hex[b & 15];
    }
    w.asciiValue(buf, sizeof buf);
}

// ---- strict field reading -----------------------------------------------------------------------

QString toQString(std::string_view s) {
    // QString::fromUtf8 drops the byte order marks a text starts with; inside a value they are text.
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    // Leading marks are counted and put back as U+FEFF, so a value of two marks and "a" comes out
    // as three characters and survives a save and reload unchanged.
    qsizetype marks = 0;
    while (s.substr(0, mark.size()) == mark) {
        s.remove_prefix(mark.size());
        ++marks;
    }
    const QString rest = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    return marks == 0 ? rest : QString(marks, QChar(0xFEFF)) + rest;
}

// Every element of `a` through `decodeOne`; nothing as soon as one fails.
template <typename T, typename F> std::optional<QList<T>> decodeArray(array a, F decodeOne) {
    QList<T> out;
    // Only a size hint: simdjson caps the count it reports for very large arrays, while the loop
    // still visits all elements.
    out.reserve(static_cast<qsizetype>(a.size()));
    for (element item : a) {
        auto v = decodeOne(item);
        if (!v)
            return std::nullopt;
        out << std::move(*v);
    }
    return out;
}

// Reads the fields of one JSON object. Any failure marks the reader bad; callers check once at the end.
class Fields {
public:
    // A value that is not an object marks the reader bad at once, and required and optional then
    // return before touching m_obj.
    explicit Fields(element e) {
        if (e.get(m_obj) != simdjson::SUCCESS)
            m_ok = false;
    }
    bool ok() const { return m_ok; }

    // A required key: present and not null.
    std::optional<element> required(const char* key) {
        // Once bad, the reader looks up nothing more; the remaining fields get default values,
        // which decodeRecord throws away.
        if (!m_ok)
            return std::nullopt;
        element e;
        if (m_obj[key].get(e) != simdjson::SUCCESS || e.is_null()) {
            m_ok = false;
            return std::nullopt;
        }
        return e;
    }
    // An optional key: missing and null both read as absent.
    std::optional<element> optional(const char* key) {
        if (!m_ok)
            return std::nullopt;
        element e;
        if (m_obj[key].get(e) != simdjson::SUCCESS || e.is_null())
            return std::nullopt;
        return e;
    }

    QString string(const char* key) { return asString(required(key)); }
    // Optional covers absence only. A value of the wrong type, such as a number here, still marks
    // the reader bad and so rejects the record.
    std::optional<QString> optString(const char* key) {
        auto e = optional(key);
        return e ? std::optional(asString(e)) : std::nullopt;
    }
    double number(const char* key) { return asNumber(required(key)); }
    std::optional<double> optNumber(const char* key) {
        auto e = optional(key);
        return e ? std::optional(asNumber(e)) : std::nullopt;
    }
    bool boolean(const char* key) {
        auto e = required(key);
        bool b = false;
        // A missing key was already marked bad by required; this catches a present value that is
        // not a boolean.
        if (e && e->get(b) != simdjson::SUCCESS)
            m_ok = false;
        return b;
    }
    QUuid uuid(const char* key) {
        auto e = required(key);
        std::string_view s;
        if (!e || e->get(s) != simdjson::SUCCESS)
            return fail<QUuid>();
        auto id = parseUuid(s);
        return id ? *id : fail<QUuid>();
    }
    QDateTime date(const char* key) {
        auto e = required(key);
        std::string_view s;
        if (!e || e->get(s) != simdjson::SUCCESS)
            return fail<QDateTime>();
        auto d = parseIsoDate(s);
        return d ? *d : fail<QDateTime>();
    }
    QStringList strings(const char* key) {
        QStringList out;
        array a;
        auto e = required(key);
        if (!e || e->get(a) != simdjson::SUCCESS)
            return fail<QStringList>();
        out.reserve(static_cast<qsizetype>(a.size()));
        // A null or other non-string element fails the whole field; it is not skipped.
        for (element item : a) {
            out << asString(item);
            if (!m_ok)
                break;
        }
        return out;
    }
    std::optional<QList<double>> optNumbers(const char* key) {
        auto e = optional(key);
        if (!e)
            return std::nullopt;
        array a;
        // The returned value is an empty list, not an absent one, but the bad mark keeps it from
        // reaching a caller of decodeRecord.
        if (e->get(a) != simdjson::SUCCESS)
            return fail<QList<double>>();
        QList<double> out;
        for (element item : a)
            out << asNumber(item);
        return out;
    }
    template <typename T, typename F> QList<T> records(const char* key, F decodeOne) {
        array a;
        auto e = required(key);
        if (!e || e->get(a) != simdjson::SUCCESS)
            return fail<QList<T>>();
        // One bad nested record makes decodeArray return nothing, which marks this reader bad as
        // well and so rejects the outer record.
        auto list = decodeArray<T>(a, decodeOne);
        return list ? std::move(*list) : fail<QList<T>>();
    }
    template <typename T> T fail() {
        m_ok = false;
        return T();
    }

private:
    QString asString(std::optional<element> e) {
        std::string_view s;
        if (!e || e->get(s) != simdjson::SUCCESS)
            return fail<QString>();
        return toQString(s);
    }
    double asNumber(std::optional<element> e) {
        double d = 0;
        if (!e || e->get(d) != simdjson::SUCCESS) // integers read as doubles too
            m_ok = false;
        return d;
    }

    // A view into the parser's document, not a copy, so a Fields must not outlive that parser's
    // next parse.
    object m_obj;
    bool m_ok = true;
};

// One field read by its type; a failure marks `f` bad.
void read(Fields& f, const char* key, QUuid& out) {
    out = f.uuid(key);
}
void read(Fields& f, const char* key, QString& out) {
    out = f.string(key);
}
void read(Fields& f, const char* key, std::optional<QString>& out) {
    out = f.optString(key);
}
void read(Fields& f, const char* key, QDateTime& out) {
    out = f.date(key);
}
void read(Fields& f, const char* key, double& out) {
    out = f.number(key);
}
void read(Fields& f, const char* key, std::optional<double>& out) {
    out = f.optNumber(key);
}
void read(Fields& f, const char* key, bool& out) {
    out = f.boolean(key);
}
// In Qt 6 QStringList is QList<QString>. This non-template overload is preferred over the
// QList<Record> template below, which would treat the strings as records.
void read(Fields& f, const char* key, QStringList& out) {
    out = f.strings(key);
}
void read(Fields& f, const char* key, std::optional<QList<double>>& out) {
    out = f.optNumbers(key);
}
// Text that names no known kind rejects the record; no default kind is put in its place.
void read(Fields& f, const char* key, RecordingKind& out) {
    const auto kind = recordingKindFromRaw(f.string(key));
    out = kind ? *kind : f.fail<RecordingKind>();
}
void read(Fields& f, const char* key, Recording::Status& out) {
    const auto status = recordingStatusFromRaw(f.string(key));
    out = status ? *status : f.fail<Recording::Status>();
}
// Declared ahead because the two templates call each other: a list field decodes its records, and
// each of those reads its own fields.
template <class Record> std::optional<Record> decodeRecord(element e);
template <class Record> void read(Fields& f, const char* key, QList<Record>& out) {
    out = f.records<Record>(key, decodeRecord<Record>);
}

// Keys outside the record's field list are ignored, and their order in the JSON does not matter.
// Each nested record has its own Fields, so its failure travels outwards as an empty result.
template <class Record> std::optional<Record> decodeRecord(element e) {
    Fields f(e);
    Record r;
    forEachField<Record>([&](const auto& field) { read(f, field.key, r.*field.member); });
    return f.ok() ? std::optional(std::move(r)) : std::nullopt;
}

// The text after a UTF-8 byte-order mark, which some editors put at the start of a file they save.
std::string_view withoutByteOrderMark(const QByteArray& json) {
    std::string_view text(json.constData(), static_cast<size_t>(json.size()));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return text;
}

// The returned element points into the parser, so it is valid only while the parser lives and
// until it parses again.
std::optional<element> parse(simdjson::dom::parser& parser, const QByteArray& json) {
    element root;
    const std::string_view text = withoutByteOrderMark(json);
    // simdjson reads some bytes past the end of its input. The last argument lets it copy the text
    // into a padded buffer, since a QByteArray does not promise that room.
    if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return root;
}

template <typename T, typename F> std::optional<QList<T>> decodeList(const QByteArray& json, F decodeOne) {
    // Kept between calls so that its buffers are reused, and one per thread because a parser
    // cannot be shared while parsing. decodeArray finishes before the return, so the result does
    // not depend on it.
    thread_local simdjson::dom::parser parser;
    auto root = parse(parser, json);
    array a;
    // The root must be an array. "[]" gives an empty list, while unreadable text gives nothing, so
    // callers can tell no records from a damaged file.
    if (!root || root->get(a) != simdjson::SUCCESS)
        return std::nullopt;
    return decodeArray<T>(a, decodeOne);
}

template <typename T> QByteArray encodeList(const QList<T>& list) {
    JsonWriter w;
    w.beginArray();
    for (const T& v : list)
        write(w, v);
    w.endArray();
    return w.take();
}

// One field written by its type; an optional field that is absent is left out.
void writeField(JsonWriter& w, const char* key, const QUuid& v) {
    w.key(key);
    writeUuid(w, v);
}
void writeField(JsonWriter& w, const char* key, const QDateTime& v) {
    w.key(key);
    writeDate(w, v);
}
// This overload and the one for numbers win over the QList<Record> template, which would call
// write for each element as a record.
void writeField(JsonWriter& w, const char* key, const QStringList& list) {
    w.key(key);
    w.beginArray();
    for (const QString& s : list)
        w.value(s);
    w.endArray();
}
void writeField(JsonWriter& w, const char* key, const QList<double>& list) {
    w.key(key);
    w.beginArray();
    for (double d : list)
        w.value(d);
    w.endArray();
}
template <class Record> void writeField(JsonWriter& w, const char* key, const QList<Record>& list) {
    w.key(key);
    w.beginArray();
    for (const Record& v : list)
        write(w, v);
    w.endArray();
}

// Takes the types without an overload of their own. Enumerations go out as their raw text, the
// form the read overloads for kind and status turn back into a case.
template <class T> void writeField(JsonWriter& w, const char* key, const T& v) {
    w.key(key);
    if constexpr (std::is_enum_v<T>)
        w.value(rawValue(v));
    else
        w.value(v);
}
// Leaving the key out matches Fields::optional, which reads a missing key as absent. A present but
// empty text or list is still written, so the two stay distinct.
template <class T> void writeField(JsonWriter& w, const char* key, const std::optional<T>& v) {
    if (v)
        writeField(w, key, *v);
}

// Keys come out in the order of the record's field list, so reordering that list changes the bytes
// written.
template <class Record> void writeRecord(JsonWriter& w, const Record& v) {
    w.beginObject();
    forEachField<Record>([&](const auto& field) { writeField(w, field.key, v.*field.member); });
    w.endObject();
}

} // namespace

QString isoDate(const QDateTime& date) {
    char buf[isoDateLength];
    formatIsoDate(date, buf);
    return QString::fromLatin1(buf, isoDateLength);
}

// Reads a date with a required zone, either Z or an offset such as +02:00, and returns it in UTC.
// Only the T and Z may be in lower case.
std::optional<QDateTime> parseIsoDate(std::string_view s) {
    int y, mo, d, h, mi, se;
    // The length test comes first and makes the fixed positions below, and the first zone
    // character at 19, valid to index.
    if (s.size() < 20 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
        !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
        return std::nullopt;
    int offsetSecs = 0;
    // Fractional seconds, as many writers put them, are read and cut to the whole second.
    size_t zoneAt = 19;
    // For "2024-05-01T09:30:15.250Z" zoneAt moves from 19 to 23, leaving "Z" as the zone. A point
    // without digits is refused. Dropping the fraction rounds down before 1970 too, as
    // formatIsoDate does.
    if (s[zoneAt] == '.') {
        const size_t first = ++zoneAt;
        while (zoneAt < s.size() && s[zoneAt] >= '0' && s[zoneAt] <= '9')
            ++zoneAt;
        if (zoneAt == first)
            return std::nullopt;
    }
    const std::string_view zone = s.substr(zoneAt);
    if (zone == "Z" || zone == "z") {
        offsetSecs = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!digits(zone, 1, 2, oh) || !digits(zone, 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // The offset is how far local time is ahead of UTC, so it is subtracted at the end:
        // 11:30:15+02:00 has 7200 seconds and becomes 09:30:15Z.
        offsetSecs = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes monthDays. February allows 29 here and the leap test
    // below narrows it. A leap second, written as 60, is refused.
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        return std::nullopt;
    // daysFromCivil returns 64 bits, which carries the whole sum; seconds for late years do not
    // fit in 32.
    const qint64 epoch = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                         h * 3600 + mi * 60 + se - offsetSecs;
    return QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC);
}

// These overloads make the file-local writeRecord template callable by record type; encodeList and
// the writeField for record lists reach each element through them.
void write(JsonWriter& w, const TranscriptSegment& v) {
    writeRecord(w, v);
}
void write(JsonWriter& w, const TaskItem& v) {
    writeRecord(w, v);
}
void write(JsonWriter& w, const Recording& v) {
    writeRecord(w, v);
}
void write(JsonWriter& w, const Dictation& v) {
    writeRecord(w, v);
}
void write(JsonWriter& w, const Snippet& v) {
    writeRecord(w, v);
}
void write(JsonWriter& w, const DictionaryEntry& v) {
    writeRecord(w, v);
}

// A recording is encoded as a single object, the other kinds as an array of objects, and each
// decoder accepts only the matching root.
QByteArray encode(const Recording& v) {
    JsonWriter w;
    write(w, v);
    return w.take();
}

QByteArray encode(const QList<Dictation>& list) {
    return encodeList(list);
}
QByteArray encode(const QList<Snippet>& list) {
    return encodeList(list);
}
QByteArray encode(const QList<DictionaryEntry>& list) {
    return encodeList(list);
}

// Uses its own per-thread parser, separate from those in decodeList. A root that is not an object
// fails in the Fields constructor.
std::optional<Recording> decodeRecording(const QByteArray& json) {
    thread_local simdjson::dom::parser parser;
    auto root = parse(parser, json);
    return root ? decodeRecord<Recording>(*root) : std::nullopt;
}

// A single unreadable dictation gives nothing instead of a shortened list, so saving the result
// cannot silently drop entries.
std::optional<QList<Dictation>> decodeDictations(const QByteArray& json) {
    return decodeList<Dictation>(json, decodeRecord<Dictation>);
}

std::optional<QList<Snippet>> decodeSnippets(const QByteArray& json) {
    return decodeList<Snippet>(json, decodeRecord<Snippet>);
}

std::optional<QList<DictionaryEntry>> decodeDictionary(const QByteArray& json) {
    return decodeList<DictionaryEntry>(json, decodeRecord<DictionaryEntry>);
}

} // namespace talvo::recordjson
