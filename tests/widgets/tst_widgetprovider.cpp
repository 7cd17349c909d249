// The widgets' statistics: what a file reads as, when the next read is due, and that a replaced file or
// the application's reload signal brings the new numbers.

#include "fakes/ManualClock.h"
#include "fakes/PrivateBus.h"
#include "platform/linux/LinuxWidgetCenter.h"
#include "widgets/OrvikProvider.h"
#include "widgets/StatsSource.h"

#include "model/AtomicFile.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

namespace {

const QString group = QStringLiteral("K7W2Q9XN5B.talvo.shared");

QByteArray fullRecord(qint64 words) {
    return QStringLiteral(R"({"wordsToday":%1,"totalWords":9000,"streak":3,"minutesSaved":44,)"
                          R"("lastWeek":[1,2,3,4,5,6,%1],"recordingKind":"meeting","recordingStarted":700000000,)"
                          R"("lastNoteTitle":"Standup","updated":700000100})")
        .arg(words)
        .toUtf8();
}

} // namespace

class WidgetProviderTest : public QObject {
    Q_OBJECT

private slots:
    void loadStats_data() {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QByteArray>("bytes"); // null: no file
        QTest::addColumn<qint64>("wordsToday");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("empty"); // the zero statistics

        QTest::newRow("full record") << group << fullRecord(512) << qint64(512) << true << false;
        QTest::newRow("optional keys missing")
            << group
            << QByteArray(R"({"wordsToday":7,"totalWords":8,"streak":0,"minutesSaved":1,"lastWeek":[7],"updated":5})")
            << qint64(7) << false << false;
        QTest::newRow("optional keys null")
            << group
            << QByteArray(R"({"wordsToday":7,"totalWords":8,"streak":0,"minutesSaved":1,"lastWeek":[],)"
                          R"("recordingKind":null,"recordingStarted":null,"lastNoteTitle":null,"updated":5})")
            << qint64(7) << false << false;
        QTest::newRow("extra key read normally")
            << group
            << QByteArray(R"({"wordsToday":9,"totalWords":8,"streak":0,"minutesSaved":1,"lastWeek":[9],"updated":5,)"
                          R"("moonPhase":"waxing"})")
            << qint64(9) << false << false;
        QTest::newRow("negative numbers handed on")
            << group
            << QByteArray(R"({"wordsToday":-4,"totalWords":8,"streak":-1,"minutesSaved":1,"lastWeek":[-4],"updated":5})")
            << qint64(-4) << false << false;
        QTest::newRow("lastWeek missing rejects the whole file")
            << group << QByteArray(R"({"wordsToday":7,"totalWords":8,"streak":2,"minutesSaved":1,"updated":5})")
            << qint64(0) << false << true;
        QTest::newRow("wrong type") << group
                                    << QByteArray(R"({"wordsToday":"7","totalWords":8,"streak":2,"minutesSaved":1,)"
                                                  R"("lastWeek":[],"updated":5})")
                                    << qint64(0) << false << true;
        QTest::newRow("not JSON") << group << QByteArray("{\"wordsToday\":") << qint64(0) << false << true;
        QTest::newRow("no file") << group << QByteArray() << qint64(0) << false << true;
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
        if (!bytes.isNull())
            QVERIFY(writeFileAtomically(home.path() + u'/' + group + QStringLiteral("/widget-stats.json"), bytes));
        const SharedStatsFile file([groupId] { return std::optional<QString>(groupId); }, home.path());

        const SharedStats stats = OrvikProvider::loadStats(file);
        QCOMPARE(stats.wordsToday, wordsToday);
        QCOMPARE(stats.recordingKind.has_value(), recording);
        QCOMPARE(stats.updated == OrvikProvider::distantPast(), empty);
        if (empty) {
            QCOMPARE(stats.lastWeek, QList<qint64>(7, 0));
            QCOMPARE(stats.streak, 0);
        }
    }

    void distantPastUpdatedIsTheFilesOwn() {
        // A file that claims the distant past is still the user's: its numbers show.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(group));
        QVERIFY(writeFileAtomically(home.path() + u'/' + group + QStringLiteral("/widget-stats.json"),
                                    R"({"wordsToday":31,"totalWords":8,"streak":0,"minutesSaved":1,"lastWeek":[31],)"
                                    R"("updated":-63114076800})"));
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        const OrvikEntry entry = OrvikProvider::timeline(file, QDateTime::currentDateTimeUtc());
        QCOMPARE(entry.stats.wordsToday, 31);
        QCOMPARE(entry.stats.updated, OrvikProvider::distantPast());
    }

    void sampleStats() {
        const SharedStats& s = OrvikProvider::sampleStats();
        QCOMPARE(s.wordsToday, 1240);
        QCOMPARE(s.totalWords, 48300);
        QCOMPARE(s.streak, 6);
        QCOMPARE(s.minutesSaved, 312);
        QCOMPARE(s.lastWeek, (QList<qint64>{820, 1400, 600, 0, 1900, 1100, 1240}));
        QCOMPARE(s.lastNoteTitle, QStringLiteral("Pricing page ideas"));
        QVERIFY(!s.recordingKind);
        QVERIFY(s.updated != OrvikProvider::distantPast());
        QCOMPARE(OrvikProvider::placeholder(QDateTime::currentDateTimeUtc()).stats.wordsToday, 1240);
    }

    void reloadDate_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("now"); // local time of `zone`
        QTest::addColumn<QDateTime>("expected");
        const auto at = [](const char* zone, int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone));
        };
        QTest::newRow("10:00 → in an hour") << "Europe/Berlin" << at("Europe/Berlin", 2026, 3, 10, 10, 0, 0)
                                             << at("Europe/Berlin", 2026, 3, 10, 11, 0, 0);
        QTest::newRow("23:30 → a minute past midnight") << "Europe/Berlin" << at("Europe/Berlin", 2026, 3, 10, 23, 30, 0)
                                                        << at("Europe/Berlin", 2026, 3, 11, 0, 1, 0);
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
        QCOMPARE(OrvikProvider::reloadDate(now.toUTC(), QTimeZone(zone.toUtf8())), expected);
    }

    void aRewriteShowsOnTheNextRead() {
        QTemporaryDir home;
        const QString folder = home.path() + u'/' + group;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFileAtomically(folder + QStringLiteral("/widget-stats.json"), fullRecord(100)));
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        ManualClock clock;
        StatsSource source(file, clock, QDBusConnection(QString()));
        QCOMPARE(source.entry().stats.wordsToday, 100);
        QCOMPARE(source.reloadDate(), clock.now().addSecs(3600));

        // The application renames a new file into place; the folder's watch sees it.
        QSignalSpy changed(&source, &StatsSource::entryChanged);
        QVERIFY(writeFileAtomically(folder + QStringLiteral("/widget-stats.json"), fullRecord(250)));
        QTRY_COMPARE_WITH_TIMEOUT(source.entry().stats.wordsToday, 250, 1000);
        QVERIFY(writeFileAtomically(folder + QStringLiteral("/widget-stats.json"), fullRecord(260)));
        QTRY_COMPARE_WITH_TIMEOUT(source.entry().stats.wordsToday, 260, 1000);

        // A file removed reads as zeros, not as the last numbers seen.
        QVERIFY(QFile::remove(folder + QStringLiteral("/widget-stats.json")));
        QTRY_VERIFY_WITH_TIMEOUT(source.entry().stats.updated == OrvikProvider::distantPast(), 1000);
        QCOMPARE(source.entry().stats.wordsToday, 0);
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
        LinuxWidgetCenter center(bus.connection());
        center.reloadAllTimelines();
        QVERIFY(changed.wait(2000));
        QCOMPARE(source.entry().date, clock.now());
        QCOMPARE(source.reloadDate(), clock.now().addSecs(3600));
    }
};

QTEST_GUILESS_MAIN(WidgetProviderTest)
#include "tst_widgetprovider.moc"
