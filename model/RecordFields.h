#pragma once

// Each record's fields, listed once, in declaration order, with the key the library files give them.
// Equality, hashing and the JSON form all walk these lists, so a field added to a record and to its list
// is compared, hashed, written and read; tests check that every member of a record is in its list.

#include "model/Records.h"

#include <tuple>

namespace talvo {

template <class Record, class T> struct RecordField {
    using Type = T;
    const char* key;
    T Record::*member;
};

template <class Record, class T>
constexpr RecordField<Record, T> recordField(const char* key, T Record::*member) {
    return {key, member};
}

template <class Record> struct RecordFields;

template <> struct RecordFields<TranscriptSegment> {
    using R = TranscriptSegment;
    static constexpr auto list =
        std::tuple{recordField("id", &R::id), recordField("start", &R::start), recordField("end", &R::end),
                   recordField("speaker", &R::speaker), recordField("text", &R::text)};
};

template <> struct RecordFields<TaskItem> {
    using R = TaskItem;
    static constexpr auto list =
        std::tuple{recordField("id", &R::id), recordField("text", &R::text), recordField("done", &R::done)};
};

template <> struct RecordFields<Recording> {
    using R = Recording;
    static constexpr auto list = std::tuple{
        recordField("id", &R::id),
        recordField("kind", &R::kind),
        recordField("title", &R::title),
        recordField("date", &R::date),
        recordField("duration", &R::duration),
        recordField("appName", &R::appName),
        recordField("sourceFileName", &R::sourceFileName),
        recordField("audioFiles", &R::audioFiles),
        recordField("segments", &R::segments),
        recordField("summary", &R::summary),
        recordField("highlights", &R::highlights),
        recordField("tasks", &R::tasks),
        recordField("followUpEmail", &R::followUpEmail),
        recordField("noteText", &R::noteText),
        recordField("tags", &R::tags),
        recordField("status", &R::status),
        recordField("errorMessage", &R::errorMessage),
        recordField("progress", &R::progress),
        recordField("bookmarks", &R::bookmarks),
        recordField("stage", &R::stage),
        recordField("sourceURL", &R::sourceURL),
    };
};

template <> struct RecordFields<Dictation> {
    using R = Dictation;
    static constexpr auto list = std::tuple{recordField("id", &R::id),
                                            recordField("date", &R::date),
                                            recordField("text", &R::text),
                                            recordField("rawText", &R::rawText),
                                            recordField("appName", &R::appName),
                                            recordField("bundleID", &R::bundleID),
                                            recordField("duration", &R::duration),
                                            recordField("audioFile", &R::audioFile)};
};

template <> struct RecordFields<Snippet> {
    using R = Snippet;
    static constexpr auto list = std::tuple{recordField("id", &R::id), recordField("trigger", &R::trigger),
                                            recordField("text", &R::text)};
};

template <> struct RecordFields<DictionaryEntry> {
    using R = DictionaryEntry;
    static constexpr auto list = std::tuple{recordField("id", &R::id), recordField("heard", &R::heard),
                                            recordField("written", &R::written)};
};

/// Calls `visit(field)` for each field of `Record`, in order.
template <class Record, class Visit> constexpr void forEachField(Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, RecordFields<Record>::list);
}

/// Whether `visit(field)` holds for every field of `Record`; stops at the first that does not.
template <class Record, class Visit> constexpr bool allFields(Visit&& visit) {
    return std::apply([&](const auto&... field) { return (visit(field) && ...); },
                      RecordFields<Record>::list);
}

} // namespace talvo
