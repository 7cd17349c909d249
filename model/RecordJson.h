#pragma once

// The JSON form of the records, as the library files hold it. Encoding is pretty-printed with the
// field names as keys, optional fields left out, UUIDs upper-case and dates as ISO 8601 text in whole
// seconds. Decoding is strict: a missing or null required key, a wrong JSON type, an unknown
// enumeration value, a malformed UUID or date fails the whole value; unknown keys are ignored.

#include "model/Records.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <string_view>

namespace talvo {

class JsonWriter;

namespace recordjson {

/// "2024-05-01T09:30:00Z": the moment in UTC, cut to whole seconds.
QString isoDate(const QDateTime& date);
/// Parses the internet date-time form ("Z" or a "+hh:mm" offset); fractional seconds are read and cut to
/// the whole second. Nothing otherwise.
std::optional<QDateTime> parseIsoDate(std::string_view text);
/// The standard 36-character UUID text, either case; nothing for any other form (braces included).
std::optional<QUuid> parseUuid(std::string_view text);

void write(JsonWriter& w, const TranscriptSegment& v);
void write(JsonWriter& w, const TaskItem& v);
void write(JsonWriter& w, const Recording& v);
void write(JsonWriter& w, const Dictation& v);
void write(JsonWriter& w, const Snippet& v);
void write(JsonWriter& w, const DictionaryEntry& v);

QByteArray encode(const Recording& v);
QByteArray encode(const QList<Dictation>& list);
QByteArray encode(const QList<Snippet>& list);
QByteArray encode(const QList<DictionaryEntry>& list);

std::optional<Recording> decodeRecording(const QByteArray& json);
std::optional<QList<Dictation>> decodeDictations(const QByteArray& json);
std::optional<QList<Snippet>> decodeSnippets(const QByteArray& json);
std::optional<QList<DictionaryEntry>> decodeDictionary(const QByteArray& json);

} // namespace recordjson
} // namespace talvo
