#include "model/TimerClock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

// Sleeps for `ms` and notes its name when it wakes.
QCoro::Task<> sleepAndNote(MonotonicClock& clock, std::chrono::milliseconds ms, QString name, QStringList& woke) {
    co_await clock.sleep(ms);
    woke << name;
}

// A ticking loop like the recorder's clock: it checks its object after every wait and ends when it is gone.
QCoro::Task<> tick(MonotonicClock& clock, QPointer<QObject> owner, int& ticks, bool& ended) {
    for (;;) {
        co_await clock.sleep(500ms);
        if (!owner)
            break;
        ++ticks;
    }
    ended = true;
}

} // namespace

class TimerClockTest : public QObject {
    Q_OBJECT

private slots:
    void sleepsEndInTheOrderOfTheirTimes() {
        TimerClock clock;
        QStringList woke;
        QElapsedTimer elapsed;
        elapsed.start();
        sleepAndNote(clock, 60ms, u"60"_qs, woke);
        sleepAndNote(clock, 20ms, u"20"_qs, woke);
        sleepAndNote(clock, 40ms, u"40"_qs, woke);
        QVERIFY(woke.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(woke.size(), 3, 5000);
        QCOMPARE(woke, (QStringList{u"20"_qs, u"40"_qs, u"60"_qs}));
        QVERIFY2(elapsed.elapsed() >= 60, qPrintable(QString::number(elapsed.elapsed())));
    }

    void noTimeIsNoWait() {
        TimerClock clock;
        QStringList woke;
        sleepAndNote(clock, 0ms, u"now"_qs, woke);
        sleepAndNote(clock, -5ms, u"past"_qs, woke);
        QCOMPARE(woke, (QStringList{u"now"_qs, u"past"_qs}));
    }

    void theNowFollowsTheSteadyClock() {
        TimerClock clock;
        const auto before = clock.now();
        QTest::qSleep(20);
        QVERIFY(clock.now() - before >= 20ms);
    }

    // The end of the program during a wait: the owner goes first, then the clock. Every wait resumes
    // then, loops end on their own check, and a wait begun by code resumed at the end is ended too.
    void pendingSleepsEndWithTheClock() {
        int ticks = 0;
        bool ended = false;
        QStringList woke;
        {
            TimerClock clock;
            auto owner = std::make_unique<QObject>();
            tick(clock, owner.get(), ticks, ended);
            QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 5000);
            sleepAndNote(clock, 1h, u"long"_qs, woke);
            [](MonotonicClock& clock, QStringList& woke) -> QCoro::Task<> {
                co_await clock.sleep(1h);
                woke << u"first"_qs;
                co_await clock.sleep(1h);
                woke << u"second"_qs;
            }(clock, woke);
            owner.reset();
            QVERIFY(!ended);
            QVERIFY(woke.isEmpty());
        }
        QVERIFY(ended);
        QCOMPARE(ticks, 1);
        woke.sort();
        QCOMPARE(woke, (QStringList{u"first"_qs, u"long"_qs, u"second"_qs}));
    }
};

QTEST_GUILESS_MAIN(TimerClockTest)
#include "tst_timerclock.moc"
