// The day of a moment must match Qt's own conversion exactly, in zones with every kind of transition,
// in whatever order the moments come (the offsets are kept per span between transitions).

#include "model/LocalDays.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace talvo;

class TestLocalDays : public QObject {
    Q_OBJECT
private slots:
    // The zones differ in kind: UTC and Kolkata have no changes in the tested years, Lord Howe
    // shifts by only half an hour, and Apia skipped a whole calendar day at the end of 2011.
    void matchesQtConversion_data() {
        QTest::addColumn<QByteArray>("zone");
        for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin", "America/Sao_Paulo",
                                 "Pacific/Auckland", "Australia/Lord_Howe", "Asia/Kolkata", "Pacific/Apia"})
            QTest::newRow(zone) << QByteArray(zone);
    }
    void matchesQtConversion() {
        QFETCH(QByteArray, zone);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        std::vector<qint64> moments;
        const qint64 from = QDateTime(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 to = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        // The step is 7 hours and 1.234 seconds, so the samples drift through all times of day
        // instead of hitting the same hours.
        for (qint64 ms = from; ms < to; ms += 7 * 3600 * 1000 + 1234)
            moments.push_back(ms);
        // Around every transition: just before, at, and just after.
        for (const QTimeZone::OffsetData& t : tz.transitions(QDateTime::fromMSecsSinceEpoch(from, Qt::UTC),
                                                             QDateTime::fromMSecsSinceEpoch(to, Qt::UTC))) {
            const qint64 at = t.atUtc.toMSecsSinceEpoch();
            for (qint64 d : {-3600000LL, -1LL, 0LL, 1LL, 3600000LL})
                moments.push_back(at + d);
        }
        // The fixed seed keeps the order repeatable. Shuffling makes lookups jump back and forth
        // between the kept spans.
        QRandomGenerator rng(7);
        std::shuffle(moments.begin(), moments.end(), rng);

        // One object answers every moment, so a span kept from an earlier lookup can spoil a later
        // one and be noticed.
        LocalDays days(tz);
        for (qint64 ms : moments) {
            const QDate expected = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toTimeZone(tz).date();
            if (LocalDays::date(days.dayOf(ms)) != expected)
                QFAIL(qPrintable(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs)));
        }
    }

    void dayStartsAndNumbers() {
        LocalDays days(QTimeZone("America/Sao_Paulo"));
        const qint64 day = LocalDays::dayNumber(QDate(2018, 11, 4));
        QCOMPARE(LocalDays::date(day), QDate(2018, 11, 4));
        QCOMPARE(days.startOf(day),
                 QDateTime(QDate(2018, 11, 4), QTime(3, 0), Qt::UTC)); // midnight is skipped
        QCOMPARE(LocalDays::dayNumber(QDate(1970, 1, 1)), 0);
        // Moments before 1970 must round down, not towards zero: this one is 20:00 local time on
        // 31 December 1969, four hours before day 0 begins.
        QCOMPARE(days.dayOf(QDateTime(QDate(1969, 12, 31), QTime(23, 0), Qt::UTC)), -1);
    }
};

QTEST_GUILESS_MAIN(TestLocalDays)
#include "tst_localdays.moc"
