#pragma once

// The statistics file that the application shares with its widgets program: "widget-stats.json" in the
// application group's container ($XDG_DATA_HOME/<group>/). One compact JSON object; its dates are
// seconds since 2001-01-01T00:00:00Z as JSON numbers. Every write replaces the whole file atomically,
// so a reader sees either the old record or the new one.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

struct SharedStats {
    qint64 wordsToday = 0;
    qint64 totalWords = 0;
    qint64 streak = 0;
    qint64 minutesSaved = 0;
    QList<qint64> lastWeek; ///< words per day, oldest first, today last
    std::optional<QString> recordingKind;
    std::optional<QDateTime> recordingStarted;
    std::optional<QString> lastNoteTitle; ///< at most longestNoteTitle characters
    static constexpr qsizetype longestNoteTitle = 1000;
    /// Longer than any file of these fields: a reader takes a longer one for damaged.
    static constexpr qint64 longestFile = qint64(1) << 20;
    QDateTime updated;

    QByteArray encode() const;
    /// The record of a file's bytes; nothing when a required key is missing or of the wrong type, or a
    /// date lies beyond what the file's numbers hold exactly (some 285,000 years from 1970).
    static std::optional<SharedStats> decode(const QByteArray& json);

    /// Seconds since 2001-01-01T00:00:00Z, the file's date form.
    static double referenceSeconds(const QDateTime& moment);
    static QDateTime fromReferenceSeconds(double seconds);
};

/// Where the statistics file lives, and its writer.
class SharedStatsFile {
public:
    /// `groupSource` gives the raw group identifier (nothing when the build has none); `dataHome` is the
    /// folder that holds the group containers.
    SharedStatsFile(std::function<std::optional<QString>()> groupSource, QString dataHome);
    /// The identifier of the build setting, containers under $XDG_DATA_HOME.
    static SharedStatsFile standard();

    /// The group identifier, or nothing when it is empty, still a build-setting reference ("$(") or
    /// begins with ".".
    std::optional<QString> appGroupIdentifier() const;
    /// The group's container folder: nothing without an identifier or one that is no single folder name.
    std::optional<QString> containerFolder() const;
    /// "widget-stats.json" in the container, or nothing.
    std::optional<QString> statsFilePath() const;

    /// Replaces the file with the record. Creates no folder; failures leave the previous file and are
    /// not reported.
    void write(const SharedStats& stats) const;

private:
    std::function<std::optional<QString>()> m_groupSource;
    QString m_dataHome;
};

} // namespace talvo
