/*
 * Runs the launch sequence over fakes and checks which steps happen, in what order and when. Each
 * test builds a fixture, hands its services to Startup and calls run(). The callbacks for
 * dictation, meeting detection, recovery and queueing append to one shared list, so their order
 * can be compared across services, while update checks are counted apart. A gate inside the
 * recovery step lets a test hold the sequence there and see what waits for it. The fixture has to
 * outlive the Startup, which works through pointers into it.
 */
#include "app/ShellFixture.h"
#include "app/Startup.h"
#include "fakes/FakeNotifications.h"
#include "fakes/Gate.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace talvo;

class TestStartup : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are built in this order, and it matters: the defaults file lies in the shell's
        // folder, and the prefs read from those defaults.
        ShellFixture shell;
        UserDefaults defaults{shell.lib.dir.filePath(u"Talvo.json"_qs)};
        Prefs prefs{defaults, u"en_US"_qs};
        FakeNotifications notifications;
        QStringList steps;
        // Open unless a test closes it, so recovery normally finishes without waiting.
        Gate recovery;
        int updateChecks = 0;

        Startup::Services services() {
            Startup::Services s;
            s.prefs = &prefs;
            s.library = shell.library.get();
            s.appState = &shell.appState;
            s.notifications = &notifications;
            s.actions = &shell.actions;
            s.startDictation = [this] { steps << u"dictation"_qs; };
            s.startMeetingDetector = [this] { steps << u"meeting detector"_qs; };
            // The step is noted before the wait, so "recover" is listed even while the gate is
            // closed.
            s.recoverInterrupted = [this]() -> QCoro::Task<> {
                steps << u"recover"_qs;
                co_await recovery;
            };
            // Looks the title up by id, so the recording must still be in the library when it is
            // queued.
            s.enqueue = [this](const QUuid& id) {
                steps << u"enqueue "_qs + shell.library->findRecording(id)->title;
            };
            s.checkIfDue = [this]() -> QCoro::Task<> {
                ++updateChecks;
                co_return;
            };
            return s;
        }
        // Counts back from the fixture's clock: 30 minutes ago is addSecs(-1800), so a larger
        // number means an older recording.
        void store(const QString& title, int minutesAgo, Recording::Status status) {
            Recording r =
                LibraryFixture::recording(title, shell.lib.clock.now().addSecs(-60 * minutesAgo), status);
            shell.library->upsertRecording(r);
        }
    };

private slots:
    void stepsRunInOrder() {
        Fixture fx;
        // Stored oldest first, the reverse of the expected queue order, so that order can't come
        // from insertion. The ready one in between must not be queued.
        fx.store(u"older"_qs, 30, Recording::Status::transcribing);
        fx.store(u"done"_qs, 20, Recording::Status::ready);
        fx.store(u"newer"_qs, 10, Recording::Status::transcribing);
        Startup startup(fx.services());
        startup.run();
        // Unfinished recordings are queued in library order, newest first.
        QCOMPARE(fx.steps, (QStringList{u"dictation"_qs, u"meeting detector"_qs, u"recover"_qs,
                                        u"enqueue newer"_qs, u"enqueue older"_qs}));
        QVERIFY(fx.shell.appState.showOnboarding());
        QVERIFY(startup.updateTimer()->isActive());
        // 21600 seconds is six hours, given in milliseconds.
        QCOMPARE(startup.updateTimer()->interval(), 21600 * 1000);
        QCOMPARE(fx.updateChecks, 0);

        // Answers to notifications now reach the shell.
        fx.notifications.post({u"meeting-1"_qs, u"MEETING_STARTED"_qs, {}, {}, {{u"app"_qs, u"Zoom"_qs}}});
        // Answers the first notification posted. The app name in its payload must come through to
        // the recorded effect.
        fx.notifications.answer(0, u"RECORD"_qs);
        QCOMPARE(fx.shell.effects(), QStringList{u"start meeting Zoom"_qs});
    }

    void recordingsCutOffAreRecoveredBeforeTheQueue() {
        Fixture fx;
        fx.recovery.close();
        Startup startup(fx.services());
        startup.run();
        // run() returns while recovery is still waiting, and nothing has been queued yet.
        QCOMPARE(fx.steps, (QStringList{u"dictation"_qs, u"meeting detector"_qs, u"recover"_qs}));
        // A recording recovered meanwhile is queued with the rest.
        fx.store(u"cut off"_qs, 5, Recording::Status::transcribing);
        // The rest of the sequence resumes inside this call, with no event loop in between. The
        // recording was stored after run(), so finding it queued shows that the library is read
        // after recovery, not before.
        fx.recovery.open();
        QCOMPARE(fx.steps.last(), u"enqueue cut off"_qs);
    }

    void anOnboardedUserGetsNoOnboarding() {
        Fixture fx;
        fx.prefs.setOnboarded(true);
        // Watches from before the launch, so onboarding that flashed on and off again would be
        // caught too; the final value alone wouldn't show it.
        QSignalSpy onboarding(&fx.shell.appState, &AppState::showOnboardingChanged);
        Startup startup(fx.services());
        startup.run();
        QVERIFY(!fx.shell.appState.showOnboarding());
        QCOMPARE(onboarding.count(), 0);
    }

    void stepsWithoutTheirServiceAreSkipped() {
        Fixture fx;
        // Gives the queueing step something to queue, so leaving it out is really put to the test.
        fx.store(u"pending"_qs, 1, Recording::Status::transcribing);
        Startup::Services services = fx.services();
        services.startMeetingDetector = {};
        services.recoverInterrupted = {};
        services.enqueue = {};
        services.checkIfDue = {};
        Startup startup(services);
        startup.run();
        QCOMPARE(fx.steps, QStringList{u"dictation"_qs});
    }

    void theFirstUpdateCheckComesEightSecondsAfterLaunch() {
        Fixture fx;
        Startup startup(fx.services());
        QElapsedTimer clock;
        clock.start();
        startup.run();
        QTRY_COMPARE_WITH_TIMEOUT(fx.updateChecks, 1, 30000);
        // The clock starts before run(), and 7900 leaves 100 ms of slack for a timer that fires
        // slightly early. The 30 second limit above is wide so that a slow machine still passes.
        QVERIFY2(clock.elapsed() >= 7900, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
