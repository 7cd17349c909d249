#pragma once

// The widgets' only source of numbers: the statistics file the application writes, read afresh at every
// request. Nothing read is kept between calls, so a rewritten file always shows on the next read.

#include "model/SharedStats.h"

#include <QDateTime>
#include <QTimeZone>

namespace talvo {

/// What a widget shows from `date` on.
struct OrvikEntry {
    QDateTime date;
    SharedStats stats;
};

class OrvikProvider {
public:
    /// All zeros, seven empty days, no recording; `updated` is `distantPast()`.
    static const SharedStats& emptyStats();
    /// The invented numbers of the chooser's previews (1,240 words today, streak 6, 312 minutes).
    static const SharedStats& sampleStats();
    /// The marker `updated` of the zero statistics.
    static QDateTime distantPast();

    /// The file's record, or the zero statistics when there is no file location, no file, or a file that
    /// does not decode. Values are handed on as they are.
    static SharedStats loadStats(const SharedStatsFile& file);
    /// The file's bytes, or nothing when there is no location or no readable file.
    static std::optional<QByteArray> readStatsFile(const SharedStatsFile& file);
    /// The record of the bytes, or the zero statistics.
    static SharedStats statsFromBytes(const std::optional<QByteArray>& bytes);

    /// When the widgets read again: within the hour, and no later than a minute after the coming
    /// midnight in `zone`, when the day's counts start anew.
    static QDateTime reloadDate(const QDateTime& now, const QTimeZone& zone);

    /// The entry of a placed widget: the file's numbers as of `now`, never the samples.
    static OrvikEntry timeline(const SharedStatsFile& file, const QDateTime& now);
    /// The entry of a preview: the samples.
    static OrvikEntry placeholder(const QDateTime& now);
};

} // namespace talvo
