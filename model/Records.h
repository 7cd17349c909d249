#pragma once

// The plain value records everything the user keeps is made of, and the small text helpers that go
// with them. The library files, the MCP server and every subsystem share these definitions.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace talvo {

/// What a recording holds. Stored by its raw value.
enum class RecordingKind { meeting, note, file };

QString rawValue(RecordingKind kind);
/// The kind whose raw value is exactly `raw` (case-sensitive), or nothing.
std::optional<RecordingKind> recordingKindFromRaw(QStringView raw);
/// Every kind, in order.
QList<RecordingKind> allRecordingKinds();

struct TranscriptSegment {
    QUuid id;
    double start = 0;
    double end = 0;
    std::optional<QString> speaker;
    QString text;
};

struct TaskItem {
    QUuid id;
    QString text;
    bool done = false;

    /// A new, undone task with a fresh id.
    static TaskItem make(const QString& text);
};

struct Recording {
    enum class Status { recording, transcribing, ready, failed };

    QUuid id;
    RecordingKind kind = RecordingKind::meeting;
    QString title;
    QDateTime date;
    double duration = 0;
    std::optional<QString> appName;
    std::optional<QString> sourceFileName;
    QStringList audioFiles;
    QList<TranscriptSegment> segments;
    std::optional<QString> summary;
    QStringList highlights;
    QList<TaskItem> tasks;
    std::optional<QString> followUpEmail;
    std::optional<QString> noteText;
    QStringList tags;
    Status status = Status::recording;
    std::optional<QString> errorMessage;
    std::optional<double> progress;
    std::optional<QList<double>> bookmarks;
    std::optional<QString> stage;
    std::optional<QString> sourceURL;

    /// All searchable text: title, summary, note, highlights, task texts and transcript, one per line.
    QString fullText() const;
    /// One line per segment: "speaker: text", or the text alone when the speaker is unknown.
    QString transcriptText() const;
    /// Words of the transcript only.
    qint64 wordCount() const;
};

QString rawValue(Recording::Status status);
std::optional<Recording::Status> recordingStatusFromRaw(QStringView raw);

struct Dictation {
    QUuid id;
    QDateTime date;
    QString text;
    QString rawText;
    std::optional<QString> appName;
    std::optional<QString> bundleID;
    double duration = 0;
    std::optional<QString> audioFile;
};

struct Snippet {
    QUuid id;
    QString trigger;
    QString text;
};

struct DictionaryEntry {
    QUuid id;
    /// Known mishearings of the word, separated by commas; may be empty.
    QString heard;
    QString written;
};

// Equality runs over every field in declaration order. Texts compare by canonical equivalence,
// numbers by value (0 equals -0, NaN equals nothing), dates by their exact moment.
bool operator==(const TranscriptSegment& a, const TranscriptSegment& b);
bool operator==(const TaskItem& a, const TaskItem& b);
bool operator==(const Recording& a, const Recording& b);
bool operator==(const Dictation& a, const Dictation& b);
bool operator==(const Snippet& a, const Snippet& b);
bool operator==(const DictionaryEntry& a, const DictionaryEntry& b);

size_t qHash(const TranscriptSegment& v, size_t seed = 0);
size_t qHash(const TaskItem& v, size_t seed = 0);
size_t qHash(const Recording& v, size_t seed = 0);
size_t qHash(const Dictation& v, size_t seed = 0);
size_t qHash(const Snippet& v, size_t seed = 0);
size_t qHash(const DictionaryEntry& v, size_t seed = 0);

/// Number of words: maximal runs of user-perceived characters that are not white space or line breaks.
qint64 wordCount(const QString& text);

/// Clock label of a number of seconds, rounded down: "4:05", "1:02:03". Negative or non-finite
/// input reads as 0; input beyond the 64-bit range saturates.
QString timeLabel(double seconds);

/// The 36-character upper-case text of a UUID, as the library stores it and names folders.
QString uuidText(const QUuid& id);

} // namespace talvo
