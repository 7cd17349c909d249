// The widgets' statistics: what a file reads as, when the next read is due, and that a replaced file or
// the application's reload signal brings the new numbers.

#include "fakes/ManualClock.h"
#include "fakes/PrivateBus.h"
#include "platform/linux/LinuxWidgetCenter.h"
#include "widgets/OrvikProvider.h"
#include "widgets/StatsSource.h"
#include "widgets/WidgetPlacements.h"

#include "model/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace talvo;

namespace {

// Names both the identifier handed to SharedStatsFile and the folder made under each temporary
// home, so a statistics file is found only when the two agree.
const QString group = QStringLiteral("K7W2Q9XN5B.talvo.shared");

// Fills in each optional key as well as the required ones. `%1` stands twice and one arg() call
// replaces both, so fullRecord(512) has 512 as today's words and as the last day of lastWeek.
QByteArray fullRecord(qint64 words) {
    return QStringLiteral(R"({"wordsToday":%1,"totalWords":9000,"streak":3,"minutesSaved":44,)"
                          R"("lastWeek":[1,2,3,4,5,6,%1],"recordingKind":"meeting","recordingStarted":700000000,)"
                          R"("lastNoteTitle":"Standup","updated":700000100})")
        .arg(words)
        .toUtf8();
}

} // namespace

// The first tests call OrvikProvider directly with a file and a moment; the later ones build a
// StatsSource, which reads when constructed and again when the folder changes or the bus signal
// comes. Each test that needs files has its own temporary home, so none sees another's. Dates are
// compared exactly, which works because the clock handed in moves only when a test moves it.
class WidgetProviderTest : public QObject {
    Q_OBJECT

private slots:
    void loadStats_data() {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QByteArray>("bytes"); // null: no file
        QTest::addColumn<qint64>("wordsToday");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("empty"); // the zero statistics

        // The only row whose record names a recording kind, so the only one that expects
        // `recording` to be true.
        QTest::newRow("full record") << group << fullRecord(512) << qint64(512) << true << false;
        QTest::newRow("optional keys missing")
            << group
            << QByteArray(R"({"wordsToday":7,"totalWords":8,"streak":0,"minutesSaved":1,"lastWeek":[7],"updated":5})")
            << qint64(7) << false << false;
        // An explicit null reads like an absent key: recordingKind stays without a value, and the
        // file is not rejected. An empty lastWeek is accepted too, so the key must be there but
        // need not hold seven days.
        QTest::newRow("optional keys null")
            << group
            << QByteArray(R"({"wordsToday":7,"totalWords":8,"streak":0,"minutesSaved":1,"lastWeek":[],)"
                          R"("recordingKind":null,"recordingStarted":null,"lastNoteTitle":null,"updated":5})")
            << qint64(7) << false << false;
        // An unknown key is passed over, so a file with more keys than the reader knows still
        // shows its numbers.
        QTest::newRow("extra key read normally")
            << group
            << QByteArray(R"({"wordsToday":9,"totalWords":8,"streak":0,"minutesSaved":1,"lastWeek":[9],"updated":5,)"
                          R"("moonPhase":"waxing"})")
            << qint64(9) << false << false;
        // Reading does not clamp: -4 arrives as -4. Code that draws these numbers has to cope with
        // negatives itself.
        QTest::newRow("negative numbers handed on")
            << group
            << QByteArray(R"({"wordsToday":-4,"totalWords":8,"streak":-1,"minutesSaved":1,"lastWeek":[-4],"updated":5})")
            << qint64(-4) << false << false;
        // Reading is all or nothing. wordsToday is a good 7 here, yet the result is 0, because one
        // required key is absent.
        QTest::newRow("lastWeek missing rejects the whole file")
            << group << QByteArray(R"({"wordsToday":7,"totalWords":8,"streak":2,"minutesSaved":1,"updated":5})")
            << qint64(0) << false << true;
        // The text "7" is not converted to the number 7; it rejects the file like a missing key.
        QTest::newRow("wrong type") << group
                                    << QByteArray(R"({"wordsToday":"7","totalWords":8,"streak":2,"minutesSaved":1,)"
                                                  R"("lastWeek":[],"updated":5})")
                                    << qint64(0) << false << true;
        QTest::newRow("not JSON") << group << QByteArray("{\"wordsToday\":") << qint64(0) << false << true;
        // A default QByteArray is null, which is what tells the test to write no file at all.
        QTest::newRow("no file") << group << QByteArray() << qint64(0) << false << true;
        // The identifier is an optional that holds an empty string, not an optional without a
        // value.
        QTest::newRow("group missing") << QString() << fullRecord(512) << qint64(0) << false << true;
        QTest::newRow("group is a build reference")
            << QStringLiteral("$(TeamID).talvo") << fullRecord(512) << qint64(0) << false << true;
        QTest::newRow("group begins with a dot") << QStringLiteral(".hidden") << fullRecord(512) << qint64(0)
                                                 << false << true;
    }
    void loadStats() {
        QFETCH(QString, groupId);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, wordsToday);
        QFETCH(bool, recording);
        QFETCH(bool, empty);
        QTemporaryDir home;
        // The file is always there under the real group; a bad identifier must not find it.
        QVERIFY(QDir(home.path()).mkpath(group));
        // Tests for null, not for empty: an empty but non-null array would still be written, as a
        // file of zero bytes.
        if (!bytes.isNull())
            QVERIFY(writeFileAtomically(home.path() + u'/' + group + QStringLiteral("/widget-stats.json"), bytes));
        // The identifier comes from a function, which here holds its own copy of the row's value.
        const SharedStatsFile file([groupId] { return std::optional<QString>(groupId); }, home.path());

        const SharedStats stats = OrvikProvider::loadStats(file);
        QCOMPARE(stats.wordsToday, wordsToday);
        QCOMPARE(stats.recordingKind.has_value(), recording);
        // `updated` tells the two outcomes apart: the zero statistics carry distantPast(), while a
        // record that was read keeps its own time, such as 5 or 700000100.
        QCOMPARE(stats.updated == OrvikProvider::distantPast(), empty);
        if (empty) {
            // The zero statistics still have seven days, so a week drawn from them has seven bars
            // rather than none.
            QCOMPARE(stats.lastWeek, QList<qint64>(7, 0));
            QCOMPARE(stats.streak, 0);
        }
    }

    void distantPastUpdatedIsTheFilesOwn() {
        // A file that claims the distant past is still the user's: its numbers show.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(group));
        // This number of seconds decodes to exactly distantPast(), as the last comparison shows.
        // The file therefore has the same `updated` as the zero statistics, and only its 31 words
        // tell them apart.
        QVERIFY(writeFileAtomically(home.path() + u'/' + group + QStringLiteral("/widget-stats.json"),
                                    R"({"wordsToday":31,"totalWords":8,"streak":0,"minutesSaved":1,"lastWeek":[31],)"
                                    R"("updated":-63114076800})"));
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        // Goes through timeline() rather than loadStats(), to show that an entry is not emptied on
        // account of its `updated` value.
        const OrvikEntry entry = OrvikProvider::timeline(file, QDateTime::currentDateTimeUtc());
        QCOMPARE(entry.stats.wordsToday, 31);
        QCOMPARE(entry.stats.updated, OrvikProvider::distantPast());
    }

    void sampleStats() {
        // Pinned number by number because the view tests build on this record: they expect "1,240"
        // words and no recording unless they add one.
        const SharedStats& s = OrvikProvider::sampleStats();
        QCOMPARE(s.wordsToday, 1240);
        QCOMPARE(s.totalWords, 48300);
        QCOMPARE(s.streak, 6);
        QCOMPARE(s.minutesSaved, 312);
        QCOMPARE(s.lastWeek, (QList<qint64>{820, 1400, 600, 0, 1900, 1100, 1240}));
        QCOMPARE(s.lastNoteTitle, QStringLiteral("Pricing page ideas"));
        QVERIFY(!s.recordingKind);
        // A sample dated distantPast() could not be told from the zero statistics.
        QVERIFY(s.updated != OrvikProvider::distantPast());
        // The placeholder entry carries the sample's numbers, whatever moment it is asked for.
        QCOMPARE(OrvikProvider::placeholder(QDateTime::currentDateTimeUtc()).stats.wordsToday, 1240);
    }

    // The expected date is the earlier of two: an hour from now, or one minute after the next
    // local day starts. The rows put `now` on either side of the point where the two change
    // places.
    void reloadDate_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("now"); // local time of `zone`
        QTest::addColumn<QDateTime>("expected");
        // Builds a local time in the named zone, so a row reads as a wall clock there would.
        const auto at = [](const char* zone, int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone));
        };
        // 11:00 comes long before 00:01 the next day, so the hour wins.
        QTest::newRow("10:00 → in an hour") << "Europe/Berlin" << at("Europe/Berlin", 2026, 3, 10, 10, 0, 0)
                                             << at("Europe/Berlin", 2026, 3, 10, 11, 0, 0);
        // An hour on would be 00:30, which is later than 00:01, so the new day wins and
        // yesterday's count does not stay up for half an hour.
        QTest::newRow("23:30 → a minute past midnight") << "Europe/Berlin" << at("Europe/Berlin", 2026, 3, 10, 23, 30, 0)
                                                        << at("Europe/Berlin", 2026, 3, 11, 0, 1, 0);
        // An hour on is 00:00:30, still before 00:01:00. The hour wins by thirty seconds even
        // though it already falls in the new day.
        QTest::newRow("23:00:30 → the hour comes first") << "Europe/Berlin"
                                                         << at("Europe/Berlin", 2026, 3, 10, 23, 0, 30)
                                                         << at("Europe/Berlin", 2026, 3, 11, 0, 0, 30);
        // The night the clocks go forward: 02:00 does not exist, the day still starts at 00:00.
        QTest::newRow("23:30 before summer time") << "Europe/Berlin" << at("Europe/Berlin", 2026, 3, 28, 23, 30, 0)
                                                  << at("Europe/Berlin", 2026, 3, 29, 0, 1, 0);
        // A zone whose day starts at 01:00 when the clocks go forward at midnight.
        QTest::newRow("midnight that does not exist") << "America/Santiago"
                                                      << at("America/Santiago", 2026, 9, 5, 23, 30, 0)
                                                      << at("America/Santiago", 2026, 9, 6, 1, 1, 0);
    }
    void reloadDate() {
        QFETCH(QString, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        // `now` goes in as UTC and the zone separately, so the local day must be worked out from
        // the zone. 23:30 in Berlin on 10 March goes in as 22:30 UTC; counting days in UTC would
        // give 23:30 UTC, which is 00:30 in Berlin, instead of 00:01. QDateTime compares moments,
        // so the result's own zone does not matter.
        QCOMPARE(OrvikProvider::reloadDate(now.toUTC(), QTimeZone(zone.toUtf8())), expected);
    }

    void aRewriteShowsOnTheNextRead() {
        QTemporaryDir home;
        const QString folder = home.path() + u'/' + group;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFileAtomically(folder + QStringLiteral("/widget-stats.json"), fullRecord(100)));
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        ManualClock clock;
        // This connection has no bus behind it, so the new numbers below can come only from
        // watching the files.
        StatsSource source(file, clock, QDBusConnection(QString()));
        QCOMPARE(source.entry().stats.wordsToday, 100);
        // The hour is the right answer here as long as the clock does not start in the last hour
        // before midnight.
        QCOMPARE(source.reloadDate(), clock.now().addSecs(3600));

        // The application renames a new file into place; the folder's watch sees it.
        QSignalSpy changed(&source, &StatsSource::entryChanged);
        // Two replacements in a row, because a rename puts a different file under the name. A
        // watch tied to the first file could report the first change and miss the second.
        QVERIFY(writeFileAtomically(folder + QStringLiteral("/widget-stats.json"), fullRecord(250)));
        QTRY_COMPARE_WITH_TIMEOUT(source.entry().stats.wordsToday, 250, 1000);
        QVERIFY(writeFileAtomically(folder + QStringLiteral("/widget-stats.json"), fullRecord(260)));
        QTRY_COMPARE_WITH_TIMEOUT(source.entry().stats.wordsToday, 260, 1000);

        // A file removed reads as zeros, not as the last numbers seen.
        QVERIFY(QFile::remove(folder + QStringLiteral("/widget-stats.json")));
        // The one second is real time; the manual clock stands still, so the new read cannot be
        // waiting for the reload date.
        QTRY_VERIFY_WITH_TIMEOUT(source.entry().stats.updated == OrvikProvider::distantPast(), 1000);
        QCOMPARE(source.entry().stats.wordsToday, 0);
    }

    // A file replaced as fast as it goes: a few reads, and the last numbers shown soon after.
    void manyReplacementsCostFewReads() {
        QTemporaryDir home;
        const QString folder = home.path() + u'/' + group;
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/widget-stats.json");
        QVERIFY(writeFileAtomically(path, fullRecord(0)));
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        ManualClock clock;
        StatsSource source(file, clock, QDBusConnection(QString()));
        // The spy is made after the constructor's read, so it counts only what the replacements
        // cause. Each entryChanged is taken as one read.
        QSignalSpy changed(&source, &StatsSource::entryChanged);
        QElapsedTimer timer;
        timer.start();
        int written = 0;
        // Events are processed after each write so that change notices arrive during the storm.
        // Without that they would wait until the loop ends, and the limit on reads would hardly be
        // tried.
        while (timer.elapsed() < 600) {
            QVERIFY(writeFileAtomically(path, fullRecord(++written)));
            QCoreApplication::processEvents();
        }
        // Taken before the wait below, so time spent waiting for the last numbers does not raise
        // the number of reads allowed.
        const qint64 spent = timer.elapsed();
        // Reads may be put off but the last one may not be dropped: the final number has to show
        // although no further change follows it.
        QTRY_COMPARE_WITH_TIMEOUT(source.entry().stats.wordsToday, written, 1000);
        // Guards the test itself: with only a few replacements, few reads would prove nothing.
        QVERIFY2(written > 20, qPrintable(QString::number(written)));
        // One read for each full gap in the time spent, and three more for the edges and the late
        // last read. If the gap were 100 ms, 600 ms would allow 6 + 3 = 9.
        const qint64 allowed = spent / StatsSource::minimumReadGap.count() + 3;
        QVERIFY2(changed.size() <= allowed,
                 qPrintable(u"%1 reads for %2 replacements"_qs.arg(changed.size()).arg(written)));
    }

    // What else may be in the statistics file's place: no wait, no memory for it, the numbers of a
    // damaged file (zeros).
    void hostileStatisticsFiles_data() {
        // Each kind names a branch in the test that puts something other than a plain small file
        // at the path; "sparse" is the final else.
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << u"pipe"_qs;
        QTest::newRow("link to /dev/zero") << u"device"_qs;
        QTest::newRow("folder") << u"folder"_qs;
        QTest::newRow("sparse file over the bound") << u"sparse"_qs;
    }
    void hostileStatisticsFiles() {
        QFETCH(QString, kind);
        QTemporaryDir home;
        const QString folder = home.path() + u'/' + group;
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/widget-stats.json");
        if (kind == u"pipe") {
            // Opening a pipe for reading normally blocks until someone opens it for writing, and
            // nobody does here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"device") {
            // A device that never reaches its end: reading until the end would not return and
            // would fill memory.
            QVERIFY(QFile::link(u"/dev/zero"_qs, path));
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile sparse(path);
            // 500 << 20 is 524,288,000 bytes. The file is only stretched, not written, so it has
            // that size while taking hardly any disk space.
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(500) << 20));
        }
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        ManualClock clock;
        QElapsedTimer timer;
        // Started before the source is built, since the constructor does the first read and is
        // where a wait would show.
        timer.start();
        StatsSource source(file, clock, QDBusConnection(QString()));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // Comparing the encoded records covers each encoded field at once, not just the word
        // count.
        QCOMPARE(source.entry().stats.encode(), OrvikProvider::emptyStats().encode());
    }

    // A file listing thousands of widgets shows only as many as anyone places; one placed where no screen
    // is comes back onto the primary one.
    void placementsAreBounded() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"widgets.json"_qs);
        QJsonArray list;
        // x carries the index, so the position of a kept widget tells which entry of the list it
        // came from.
        for (int i = 0; i < 10000; ++i)
            list << QJsonObject{{"kind", "OrvikToday"}, {"x", i}, {"y", 40}};
        QVERIFY(writeFileAtomically(path, QJsonDocument(QJsonObject{{"widgets", list}}).toJson()));
        WidgetPlacements placements(path);
        // A list over the bound still loads; it is cut, not refused.
        QVERIFY(placements.load(QDateTime::currentDateTimeUtc()));
        QCOMPARE(placements.placements().size(), WidgetPlacements::maxPlacements);
        // The first entries are kept, in order: with a bound of 50 the last one kept would have x
        // = 49.
        QCOMPARE(placements.placements().last().position,
                 QPoint(int(WidgetPlacements::maxPlacements) - 1, 40));
        // Adding to a full list does not push it past the bound.
        placements.add({u"OrvikWeek"_qs, QPoint(0, 0)});
        QCOMPARE(placements.placements().size(), WidgetPlacements::maxPlacements);
    }
    void placementsComeBackOnScreen_data() {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QPoint>("expected");
        const QSize size(150, 150);
        const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)};
        // Asked of freeSpot() itself, so the rows say "moved to the free spot" without repeating
        // how that spot is found. The screen, the size and the empty last argument must match what
        // the test passes to onScreen().
        const QPoint spot = WidgetPlacements::freeSpot(screens.first(), size, {});
        QTest::newRow("on the primary screen") << QPoint(100, 100) << QPoint(100, 100);
        // 1400 + 150 = 1550 lies within the second screen, which runs from 1280 to 2304, so the
        // widget stays.
        QTest::newRow("on the second screen") << QPoint(1400, 100) << QPoint(1400, 100);
        QTest::newRow("far off every screen") << QPoint(-5000, 9000) << spot;
        // 2250 + 150 = 2400 is past the right edge at 2304. A widget partly on a screen is moved
        // as well.
        QTest::newRow("half off the right edge") << QPoint(2250, 100) << spot;
        // The widget spans 1200 to 1350, over the seam at 1280. Both halves show, but no single
        // screen holds it whole, so it moves.
        QTest::newRow("across two screens") << QPoint(1200, 100) << spot;
    }
    void placementsComeBackOnScreen() {
        QFETCH(QPoint, position);
        QFETCH(QPoint, expected);
        // Has to stay the same list as in the data function, where the expected spot is worked out
        // from the first screen.
        const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)};
        QCOMPARE(WidgetPlacements::onScreen(position, QSize(150, 150), screens, {}), expected);
    }

    void theApplicationsReloadSignalReadsAgain() {
        PrivateBus bus;
        QVERIFY(bus.isUp());
        QTemporaryDir home;
        const QString folder = home.path() + u'/' + group;
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/widget-stats.json");
        QVERIFY(writeFileAtomically(path, fullRecord(100)));
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        ManualClock clock;
        StatsSource source(file, clock, bus.connection());
        QSignalSpy changed(&source, &StatsSource::entryChanged);

        // A later start of the day: the signal alone makes the source read again and move its reload date.
        clock.setNow(clock.now().addSecs(600));
        // The file is not touched after the source is built, so only this signal on the bus can
        // cause the new read. With the clock ten minutes on, the read leaves a trace in the
        // entry's date although the numbers are the same.
        LinuxWidgetCenter center(bus.connection());
        center.reloadAllTimelines();
        QVERIFY(changed.wait(2000));
        QCOMPARE(source.entry().date, clock.now());
        // Counted from the new read, not from the first: 600 + 3600 = 4200 seconds after the
        // clock's start.
        QCOMPARE(source.reloadDate(), clock.now().addSecs(3600));
    }
};

// No window is shown here, so no display is needed; file watching, timers and the bus need only
// the event loop.
QTEST_GUILESS_MAIN(WidgetProviderTest)
#include "tst_widgetprovider.moc"
