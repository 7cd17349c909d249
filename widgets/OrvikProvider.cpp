#include "widgets/OrvikProvider.h"

#include "model/RegularFile.h"

namespace talvo {

QDateTime OrvikProvider::distantPast() {
    // Year 1 of the proleptic calendar, as seconds before the statistics file's epoch.
    static const QDateTime marker = SharedStats::fromReferenceSeconds(-63114076800.0);
    return marker;
}

const SharedStats& OrvikProvider::emptyStats() {
    static const SharedStats stats = [] {
        SharedStats s;
        s.lastWeek = QList<qint64>(7, 0);
        s.updated = distantPast();
        return s;
    }();
    return stats;
}

const SharedStats& OrvikProvider::sampleStats() {
    static const SharedStats stats = [] {
        SharedStats s;
        s.wordsToday = 1240;
        s.totalWords = 48300;
        s.streak = 6;
        s.minutesSaved = 312;
        s.lastWeek = {820, 1400, 600, 0, 1900, 1100, 1240};
        s.lastNoteTitle = QStringLiteral("Pricing page ideas");
        s.updated = QDateTime::currentDateTimeUtc();
        return s;
    }();
    return stats;
}

std::optional<QByteArray> OrvikProvider::readStatsFile(const SharedStatsFile& file) {
    const std::optional<QString> path = file.statsFilePath();
    if (!path)
        return std::nullopt;
    // Anything but a regular file of the size such a file has (a pipe, a link to a device, a huge file)
    // reads as no statistics, as a damaged one does.
    FileRead read = readRegularFile(*path, SharedStats::longestFile);
    if (!read.ok())
        return std::nullopt;
    return std::move(read.bytes);
}

SharedStats OrvikProvider::statsFromBytes(const std::optional<QByteArray>& bytes) {
    const std::optional<SharedStats> stats = bytes ? SharedStats::decode(*bytes) : std::nullopt;
    return stats ? *stats : emptyStats();
}

SharedStats OrvikProvider::loadStats(const SharedStatsFile& file) {
    return statsFromBytes(readStatsFile(file));
}

QDateTime OrvikProvider::reloadDate(const QDateTime& now, const QTimeZone& zone) {
    // The next calendar date, not the day 24 hours on: on the night the clocks go forward that lies two
    // dates ahead, and the new day's counts would wait until the hour.
    const QDate tomorrow = now.toTimeZone(zone).date().addDays(1);
    const QDateTime midnightPlusMinute = tomorrow.startOfDay(zone).addSecs(60);
    const QDateTime inAnHour = now.addSecs(3600);
    return inAnHour < midnightPlusMinute ? inAnHour : midnightPlusMinute;
}

OrvikEntry OrvikProvider::timeline(const SharedStatsFile& file, const QDateTime& now) {
    return {now, loadStats(file)};
}

OrvikEntry OrvikProvider::placeholder(const QDateTime& now) {
    return {now, sampleStats()};
}

} // namespace talvo
