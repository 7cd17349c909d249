/*
 * Checks the library's statistics by filling a fresh library with a few dictations or recordings
 * and comparing what it reports. Each test makes a LibraryFixture and opens a library from it, and
 * the fixture's clock decides what "now", "today" and the local time zone are, so no result
 * depends on the machine's own date. The functions ending in _data supply rows to the test of the
 * same name. The later tests move the clock or its zone after the dictation is stored, which
 * requires days to be worked out when a figure is asked for, not when the dictation is added.
 */
#include "model/LibraryFixture.h"

#include <QTest>

using namespace talvo;

namespace {

// Turns a wall-clock reading in the named zone into a moment. For example, 00:05 on 15 May 2024 in
// Berlin is 22:05 UTC on 14 May, so the UTC date and the local date can differ.
QDateTime local(const char* zone, QDate date, QTime time) {
    return QDateTime(date, time, QTimeZone(zone));
}

} // namespace

class TestLibraryStats : public QObject {
    Q_OBJECT
private slots:
    // Each number in daysBack is one dictation, that many days before now. A streak may end today
    // or yesterday: {1, 2} gives 2, but {2} alone gives 0. The first gap ends it, so {0, 1, 2, 4}
    // gives 3 and day 4 is not reached.
    void streak_data() {
        QTest::addColumn<QList<int>>("daysBack");
        QTest::addColumn<qint64>("streak");
        QTest::newRow("today, yesterday, day before") << QList<int>{0, 1, 2, 4} << 3LL;
        QTest::newRow("none today, two days before") << QList<int>{1, 2} << 2LL;
        QTest::newRow("today and two days ago") << QList<int>{0, 2} << 1LL;
        QTest::newRow("only two days ago") << QList<int>{2} << 0LL;
        QTest::newRow("several on one day") << QList<int>{0, 0, 0} << 1LL;
        QTest::newRow("no dictations") << QList<int>{} << 0LL;
    }
    void streak() {
        QFETCH(QList<int>, daysBack);
        QFETCH(qint64, streak);
        LibraryFixture fx;
        auto lib = fx.open();
        // One dictation is added for every entry, so {0, 0, 0} puts three on the same day, which
        // must still count as a single day.
        for (int back : daysBack)
            lib->addDictation(LibraryFixture::dictation(u"a"_qs, fx.clock.now().addDays(-back)));
        QCOMPARE(lib->streak(), streak);
    }

    // The expected values take 40 words a minute as the typing speed, subtract the spoken time and
    // stop at zero. 400 words are 600 s of typing, less 100 s spoken, so 500 s. 40 words are 60 s,
    // less 90 s, which becomes 0. One word is 1.5 s.
    void timeSaved_data() {
        QTest::addColumn<int>("words");
        QTest::addColumn<double>("spoken");
        QTest::addColumn<double>("saved");
        QTest::newRow("400 words in 100 s") << 400 << 100.0 << 500.0;
        QTest::newRow("40 words in 90 s is not negative") << 40 << 90.0 << 0.0;
        QTest::newRow("fraction kept") << 1 << 0.0 << 1.5;
    }
    void timeSaved() {
        QFETCH(int, words);
        QFETCH(double, spoken);
        QFETCH(double, saved);
        LibraryFixture fx;
        auto lib = fx.open();
        QStringList text(words, u"w"_qs);
        lib->addDictation(
            LibraryFixture::dictation(text.join(u' '), fx.clock.now(), std::nullopt, spoken / 2));
        // Half of the speaking time belongs to a dictation without words, so it must be summed
        // too, and the limit at zero applies to the total. In the 90 s row, limiting each
        // dictation by itself would leave 60 - 45 = 15 s instead of 0.
        lib->addDictation(LibraryFixture::dictation(QString(), fx.clock.now(), std::nullopt, spoken / 2));
        QCOMPARE(lib->timeSaved(), saved);
    }

    void wordsCountDeliveredTextOnly() {
        LibraryFixture fx;
        auto lib = fx.open();
        Dictation d = LibraryFixture::dictation(u"one two three"_qs, fx.clock.now());
        // The raw text has five words and the delivered text three, so counting the wrong one
        // would show up as 5 today.
        d.rawText = u"um one two uh three"_qs;
        lib->addDictation(d);
        lib->addDictation(LibraryFixture::dictation(u"four"_qs, fx.clock.now().addDays(-3)));
        QCOMPARE(lib->wordsToday(), 3);
        QCOMPARE(lib->totalWords(), 4);
        lib->deleteDictations({d.id});
        QCOMPARE(lib->totalWords(), 1);
        lib->clearDictations();
        QCOMPARE(lib->totalWords(), 0);
    }

    void wordsByDayShowsTheWindowOnly() {
        LibraryFixture fx; // 2024-05-15 12:00 UTC
        auto lib = fx.open();
        const QDateTime now = fx.clock.now();
        lib->addDictation(LibraryFixture::dictation(u"a b"_qs, now));
        lib->addDictation(LibraryFixture::dictation(u"c"_qs, now.addSecs(-3600)));
        lib->addDictation(LibraryFixture::dictation(u"d e f"_qs, now.addDays(-6)));
        lib->addDictation(LibraryFixture::dictation(u"before"_qs, now.addDays(-7)));
        // A moment after today lies outside the window just as one from seven days ago does: the
        // seven days run from 9 May to 15 May, both included.
        lib->addDictation(LibraryFixture::dictation(u"future"_qs, now.addDays(1)));
        const QList<DayCount> days = lib->wordsByDay(7);
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.first().day, QDateTime(QDate(2024, 5, 9), QTime(0, 0), Qt::UTC));
        QCOMPARE(days.last().day, QDateTime(QDate(2024, 5, 15), QTime(0, 0), Qt::UTC));
        QList<qint64> words;
        for (const DayCount& d : days)
            words << d.words;
        // Oldest day first, with empty days kept as zeros. The leading 3 is "d e f" on 9 May, and
        // the closing 3 is "a b" plus "c", which was spoken an hour earlier on the same day.
        QCOMPARE(words, (QList<qint64>{3, 0, 0, 0, 0, 0, 3}));
        QVERIFY(lib->wordsByDay(0).isEmpty());
        QCOMPARE(lib->totalWords(), 8); // days outside the window still count in the total
    }

    void recordingMinutesByDay() {
        LibraryFixture fx;
        auto lib = fx.open();
        const QDateTime now = fx.clock.now();
        const auto add = [&](const QDateTime& date, double seconds, RecordingKind kind) {
            // Every recording here has the failed status and the kinds are mixed, so the minutes
            // must count whatever the status or kind.
            Recording r = LibraryFixture::recording(u"r"_qs, date, Recording::Status::failed);
            r.kind = kind;
            r.duration = seconds;
            lib->upsertRecording(r);
        };
        add(now, 90, RecordingKind::meeting);
        add(now.addSecs(-60), 45, RecordingKind::file);
        add(now.addDays(-1), 59, RecordingKind::note);
        add(now.addDays(-13), 600, RecordingKind::note);
        add(now.addDays(-14), 600, RecordingKind::note);
        const QList<qint64> minutes = lib->recordingMinutesByDay(14);
        QCOMPARE(minutes.size(), 14);
        // Seconds are added up for the day before they are cut to whole minutes: 90 + 45 gives 2,
        // while cutting each recording first would give 1 + 0.
        QCOMPARE(minutes.last(), 2);   // 135 s
        QCOMPARE(minutes[12], 0);      // 59 s
        QCOMPARE(minutes.first(), 10); // 13 days ago; 14 days ago is outside
        QVERIFY(lib->recordingMinutesByDay(0).isEmpty());
    }

    // Days are the user's local calendar days, across midnight, daylight-saving changes and a change
    // of time zone between two calls.
    void localDays_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("dictated");
        QTest::addColumn<qint64>("today");
        QTest::addColumn<int>("daysBack"); // where wordsByDay(3) shows it; -1: not shown
        QTest::addColumn<QDateTime>("todayStart");
        QTest::newRow("just after midnight counts for yesterday")
            << QByteArray("Europe/Berlin") << local("Europe/Berlin", {2024, 5, 15}, {0, 5})
            << local("Europe/Berlin", {2024, 5, 14}, {23, 55}) << 0LL << 1
            << local("Europe/Berlin", {2024, 5, 15}, {0, 0});
        // The offset of the new day must be used: 00:30 on 11 March is 04:30 UTC, which the winter
        // offset of five hours would place at 23:30 on 10 March.
        QTest::newRow("after spring forward")
            << QByteArray("America/New_York") << local("America/New_York", {2024, 3, 11}, {0, 30})
            << local("America/New_York", {2024, 3, 10}, {23, 30}) << 0LL << 1
            << local("America/New_York", {2024, 3, 11}, {0, 0});
        // The two moments are 24 hours and 58 minutes apart and still share one calendar day, so
        // days can't be found by subtracting 24 hours.
        QTest::newRow("the 25-hour day of fall back")
            << QByteArray("America/New_York") << local("America/New_York", {2024, 11, 3}, {23, 59})
            << local("America/New_York", {2024, 11, 3}, {0, 1}) << 1LL << 0
            << local("America/New_York", {2024, 11, 3}, {0, 0});
        // Local midnight doesn't exist on this date, so the start is given in UTC: 01:00 local at
        // two hours behind UTC is 03:00.
        QTest::newRow("a day that starts at one o'clock")
            << QByteArray("America/Sao_Paulo") << local("America/Sao_Paulo", {2018, 11, 4}, {12, 0})
            << local("America/Sao_Paulo", {2018, 11, 3}, {23, 59}) << 0LL << 1
            << QDateTime(QDate(2018, 11, 4), QTime(3, 0), Qt::UTC);
        // Auckland is twelve hours ahead in May, so 12:00 UTC is exactly midnight on 16 May there,
        // and an hour earlier is still the 15th.
        QTest::newRow("same moment, other side of the world")
            << QByteArray("Pacific/Auckland") << QDateTime(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC)
            << QDateTime(QDate(2024, 5, 15), QTime(11, 0), Qt::UTC) << 0LL << 1
            << local("Pacific/Auckland", {2024, 5, 16}, {0, 0});
    }
    void localDays() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, dictated);
        QFETCH(qint64, today);
        QFETCH(int, daysBack);
        QFETCH(QDateTime, todayStart);
        LibraryFixture fx;
        auto lib = fx.open();
        // The dictation is stored before the clock and zone are set, so its day must follow the
        // zone in force when the figures are read.
        lib->addDictation(LibraryFixture::dictation(u"word"_qs, dictated));
        fx.clock.setNow(now);
        fx.clock.setTimeZone(QTimeZone(zone));
        QCOMPARE(lib->wordsToday(), today);
        const QList<DayCount> days = lib->wordsByDay(3);
        QCOMPARE(days.last().day, todayStart);
        // The list runs from oldest to newest, so k days back is index 2 - k. The other two days
        // must be zero.
        for (int k = 0; k < 3; ++k)
            QCOMPARE(days[2 - k].words, k == daysBack ? 1 : 0);
        // This holds in every row because the dictation falls on today or yesterday, and either
        // keeps a streak of one alive.
        QCOMPARE(lib->streak(), 1);
    }

    void timeZoneChangeBetweenCalls() {
        LibraryFixture fx;
        auto lib = fx.open();
        fx.clock.setNow(QDateTime(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC));
        lib->addDictation(
            LibraryFixture::dictation(u"w"_qs, QDateTime(QDate(2024, 5, 15), QTime(11, 0), Qt::UTC)));
        QCOMPARE(lib->wordsToday(), 1);
        fx.clock.setTimeZone(QTimeZone("Pacific/Auckland")); // 11:00 UTC is 23:00 there; now is past midnight
        QCOMPARE(lib->wordsToday(), 0);
        // Going back to UTC must bring the word back; a day number kept from the Auckland reading
        // would still give 0.
        fx.clock.setTimeZone(QTimeZone::utc());
        QCOMPARE(lib->wordsToday(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLibraryStats)
#include "tst_librarystats.moc"
