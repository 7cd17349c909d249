/*
 * Tests the offer to record a call when the microphone goes from free to busy. A fixture joins the
 * detector to a fake sound server, front application, notifications, recorder and a manual clock.
 * Scenarios move the clock, set the microphone and run one poll at a time, then read which offers
 * were posted and when the last one counted. The remaining tests cover the offer's wording, the
 * timer, polls that are held up in the server on a worker thread, and a server that can't be
 * reached.
 */
#include "fakes/FakeActiveApplicationWatcher.h"
#include "fakes/FakeNotifications.h"
#include "fakes/FakeRecorder.h"
#include "fakes/FakeSoundServer.h"
#include "fakes/ManualClock.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/linux/PulseSoundServer.h"
#include "recordings/MeetingDetector.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace talvo;

namespace {

// Starts with a space because it is joined straight onto the lead sentence.
const QString fixedSentence = u" Talvo records both sides without joining the call. Audio stays on this computer."_qs;

// One poll of a scenario: the moment (seconds after the start), the microphone, and what else goes on.
struct Step {
    // Counted from the start of the scenario, not from the step before.
    int at = 0;
    bool busy = false;
    bool dictating = false;
    bool recording = false;
};

} // namespace

// These let the types be columns of the data tables, which keep their values as QVariant.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(std::vector<RecordingProgram>)
Q_DECLARE_METATYPE(std::optional<RunningApplication>)

class TestMeetingDetector : public QObject {
    Q_OBJECT

    struct Fixture {
        // Declared first, so it is removed last, after the settings that use a file in it.
        QTemporaryDir dir;
        UserDefaults defaults{dir.filePath(u"Talvo.json"_qs)};
        Prefs prefs{defaults, u"en_US"_qs};
        // Kept here as well as in the detector, so that a test can change the microphone between
        // polls.
        std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
        FakeActiveApplicationWatcher watcher;
        FakeNotifications notifications;
        FakeRecorder recorder;
        ManualClock clock;
        bool dictating = false;
        // Declared last and so destroyed first: its services are plain pointers to the members
        // above.
        std::unique_ptr<MeetingDetector> detector;

        // A server passed in takes the place of the fake one; `sound` then has no effect on the
        // detector.
        explicit Fixture(std::shared_ptr<SoundServer> server = {}) {
            // Offers depend on this setting, so the fixture turns it on; the scenarios set it
            // again from their row.
            prefs.setOfferMeetingRecording(true);
            MeetingDetector::Services s;
            s.soundServer = server ? std::move(server) : sound;
            s.watcher = &watcher;
            s.notifications = &notifications;
            s.prefs = &prefs;
            s.recorder = &recorder;
            // Reads the flag at the moment of the call, so a step can change it. The lambda holds
            // the fixture's address, so a fixture must stay where it was built.
            s.dictationIsIdle = [this] { return !dictating; };
            s.clock = &clock;
            detector = std::make_unique<MeetingDetector>(std::move(s));
        }
        // Runs the event loop until the poll is over, so its offer, if there is one, is already
        // posted on return.
        void poll() { QCoro::waitFor(detector->poll()); }
        // Lists the names in the order of posting; an offer without a name would show up as an
        // empty string.
        QStringList offeredApps() const {
            QStringList apps;
            for (const NotificationRequest& r : notifications.posted)
                apps << r.userInfo.value(u"app"_qs).toString();
            return apps;
        }
    };

    // The display name is the same for each identifier, so an offered name such as "Zoom" must
    // have come from the identifier.
    static std::optional<RunningApplication> app(const QString& bundleID) {
        return RunningApplication{42, u"Some App"_qs, bundleID};
    }
    // Without a bundle identifier, the window class in the name field is what the detector has to
    // go by.
    static std::optional<RunningApplication> windowClass(const QString& wmClass) {
        return RunningApplication{42, wmClass, std::nullopt};
    }

private slots:
    // Each row plays polls against the fake server and lists the applications the offers named.
    void poll_data() {
        QTest::addColumn<std::optional<RunningApplication>>("front");
        QTest::addColumn<std::vector<RecordingProgram>>("recording");
        QTest::addColumn<bool>("offersAllowed");
        QTest::addColumn<std::vector<Step>>("steps");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("lastOfferAt"); // -1: none

        using Programs = std::vector<RecordingProgram>;
        using Steps = std::vector<Step>;
        const RecordingProgram firefox{u"Firefox"_qs, u"firefox-esr"_qs, {}};
        const RecordingProgram zoom{u"Zoom"_qs, u"zoom"_qs, {}};
        // "electron" says nothing about which program this is; it has to be recognised by its
        // other fields.
        const RecordingProgram teamsFlatpak{u"Teams for Linux"_qs, u"electron"_qs,
                                            u"com.github.IsmaelMartinez.teams_for_linux"_qs};
        const RecordingProgram unknown{u"Recorder"_qs, u"parecord"_qs, {}};
        const auto none = std::optional<RunningApplication>();
        // Free at 0 s and busy at 3 s: one rising edge, so an offer is expected at 3.
        const Steps rise{{0, false}, {3, true}};

        // The list of recording programs is empty: the program in front is enough for a name.
        QTest::newRow("zoom in front") << app(u"zoom"_qs) << Programs{} << true << rise << QStringList{u"Zoom"_qs}
                                       << 3;
        QTest::newRow("zoom's own bundle identifier in front")
            << app(u"us.zoom.xos"_qs) << Programs{} << true << rise << QStringList{u"Zoom"_qs} << 3;
        // A browser has no call name of its own; in front, it is offered as Google Meet.
        QTest::newRow("browser in front")
            << app(u"firefox-esr"_qs) << Programs{firefox} << true << rise << QStringList{u"Google Meet"_qs} << 3;
        QTest::newRow("browser in front known by its window class only")
            << windowClass(u"google-chrome"_qs) << Programs{} << true << rise << QStringList{u"Google Meet"_qs}
            << 3;
        // A browser counts just when it is in front. Recording in the background gives no name,
        // and so no offer.
        QTest::newRow("browser behind an unknown front program")
            << app(u"org.gnome.TextEditor"_qs) << Programs{firefox} << true << rise << QStringList{} << -1;
        // Unlike a browser, a call program counts from the background too, and the search goes
        // past the two entries before it.
        QTest::newRow("browser behind an unknown front program, a call program recording")
            << app(u"org.gnome.TextEditor"_qs) << Programs{unknown, firefox, zoom} << true << rise
            << QStringList{u"Zoom"_qs} << 3;
        QTest::newRow("teams recording behind an unknown front program")
            << app(u"org.gnome.TextEditor"_qs) << Programs{teamsFlatpak} << true << rise
            << QStringList{u"Teams"_qs} << 3;
        QTest::newRow("nothing in front, slack recording")
            << none << Programs{{u"Slack"_qs, u"slack"_qs, {}}} << true << rise << QStringList{u"Slack"_qs} << 3;
        QTest::newRow("the first call program in the server's order")
            << none << Programs{{u"Discord"_qs, u"discord"_qs, {}}, zoom} << true << rise
            << QStringList{u"Discord"_qs} << 3;
        // Before the first poll the microphone is taken to be free, so finding it busy right away
        // is already an edge.
        QTest::newRow("busy from the first poll") << app(u"zoom"_qs) << Programs{} << true << Steps{{0, true}}
                                                  << QStringList{u"Zoom"_qs} << 0;
        // At 700 s the spacing since the offer at 3 s is long over, but the microphone was not
        // free in between, so there is no new edge.
        QTest::newRow("busy across many polls")
            << app(u"zoom"_qs) << Programs{} << true
            << Steps{{0, false}, {3, true}, {6, true}, {9, true}, {12, true}, {700, true}} << QStringList{u"Zoom"_qs}
            << 3;
        // The second edge comes 300 s after the offer, inside the 600 s spacing.
        QTest::newRow("free and busy again 5 minutes after the offer")
            << app(u"zoom"_qs) << Programs{} << true << Steps{{0, true}, {200, false}, {300, true}}
            << QStringList{u"Zoom"_qs} << 0;
        // Exactly 600 s after the offer is enough: the limit itself is already allowed.
        QTest::newRow("free and busy again 10 minutes after the offer")
            << app(u"zoom"_qs) << Programs{} << true << Steps{{0, true}, {597, false}, {600, true}}
            << QStringList{u"Zoom"_qs, u"Zoom"_qs} << 600;
        // The edge at 6 s falls inside the spacing and is used up. At 700 s the spacing is over,
        // but the microphone has been busy since 6 s.
        QTest::newRow("an edge blocked by the spacing is not tried again while busy")
            << app(u"zoom"_qs) << Programs{} << true << Steps{{0, true}, {3, false}, {6, true}, {700, true}}
            << QStringList{u"Zoom"_qs} << 0;
        // The edge at 3 s is lost to the dictation. The microphone is still busy at 6 s with the
        // dictation over, and that must not count as a late edge.
        QTest::newRow("rising edge during a dictation, unused afterwards")
            << app(u"zoom"_qs) << Programs{} << true
            << Steps{{0, false}, {3, true, true}, {6, true}, {9, true}} << QStringList{} << -1;
        QTest::newRow("rising edge during a recording, unused afterwards")
            << app(u"zoom"_qs) << Programs{} << true
            << Steps{{0, false}, {3, true, false, true}, {6, true}, {9, true}} << QStringList{} << -1;
        // The edge at 0 s made no offer and so started no spacing; otherwise the one at 6 s would
        // be blocked.
        QTest::newRow("the next edge after a dictation is used")
            << app(u"zoom"_qs) << Programs{} << true
            << Steps{{0, true, true}, {3, false}, {6, true}} << QStringList{u"Zoom"_qs} << 6;
        QTest::newRow("the setting off") << app(u"zoom"_qs) << Programs{} << false
                                         << Steps{{0, false}, {3, true}, {6, false}, {9, true}} << QStringList{}
                                         << -1;
    }
    void poll() {
        QFETCH(std::optional<RunningApplication>, front);
        QFETCH(std::vector<RecordingProgram>, recording);
        QFETCH(bool, offersAllowed);
        QFETCH(std::vector<Step>, steps);
        QFETCH(QStringList, offered);
        QFETCH(int, lastOfferAt);

        Fixture f;
        f.prefs.setOfferMeetingRecording(offersAllowed);
        f.watcher.front = front;
        // Taken once, before the clock moves, as the steps and the expected last offer are both
        // counted from it.
        const QDateTime start = f.clock.now();
        for (const Step& step : steps) {
            f.clock.setNow(start.addSecs(step.at));
            // A free microphone has no recording programs, so the row's list applies to busy
            // steps.
            f.sound->setInput(step.busy, step.busy ? recording : std::vector<RecordingProgram>{});
            f.dictating = step.dictating;
            f.recorder.recording =
                step.recording ? std::optional(RecordingKind::meeting) : std::optional<RecordingKind>();
            f.poll();
            // Must hold even where no offer is made: remembering the busy state is what uses up an
            // edge during a dictation, a recording or the spacing.
            QCOMPARE(f.detector->micWasBusy(), step.busy);
        }
        QCOMPARE(f.offeredApps(), offered);
        for (const NotificationRequest& r : f.notifications.posted) {
            const QString name = r.userInfo.value(u"app"_qs).toString();
            QCOMPARE(r.title, u"Record this %1 call?"_qs.arg(name));
            QCOMPARE(r.body, name + u" is using your microphone."_qs + fixedSentence);
            QCOMPARE(r.category, u"MEETING_STARTED"_qs);
        }
        // -1 stands for no offer. With several offers it is the last that counts, such as 600 in
        // the row with two.
        QCOMPARE(f.detector->lastOffer(),
                 lastOfferAt < 0 ? std::optional<QDateTime>() : std::optional(start.addSecs(lastOfferAt)));
    }

    // A rising edge with no name leaves the spacing alone: a named call right after is offered.
    void noNameKeepsLastOffer() {
        Fixture f;
        f.watcher.front = app(u"org.gnome.TextEditor"_qs);
        // Neither the front program nor the recording one is known as a call, so this edge finds
        // no name.
        f.sound->setInput(true, {{u"Recorder"_qs, u"parecord"_qs, {}}});
        f.poll();
        QVERIFY(f.notifications.posted.empty());
        QCOMPARE(f.detector->lastOffer(), std::nullopt);

        // The free poll in between is needed: without it the next busy one would be no edge.
        f.sound->setInput(false);
        f.poll();
        // 60 s is well inside the spacing, so the offer below would be missing if the nameless
        // edge had counted.
        f.clock.setNow(f.clock.now().addSecs(60));
        f.watcher.front = app(u"slack"_qs);
        f.sound->setInput(true);
        f.poll();
        QCOMPARE(f.offeredApps(), QStringList{u"Slack"_qs});
        QCOMPARE(f.detector->lastOffer(), f.clock.now());
    }

    // Covers the wording with and without an application name; the lead is the caller's and goes
    // in front of the fixed sentence.
    void offerTexts_data() {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<std::optional<QString>>("appName");
        QTest::addColumn<QString>("title");

        QTest::newRow("named call") << u"Zoom is using your microphone."_qs << std::optional(u"Zoom"_qs)
                                    << u"Record this Zoom call?"_qs;
        QTest::newRow("focus turned on") << u"Your Focus turned on."_qs << std::optional<QString>()
                                         << u"Record this meeting?"_qs;
    }
    void offerTexts() {
        QFETCH(QString, lead);
        QFETCH(std::optional<QString>, appName);
        QFETCH(QString, title);

        Fixture f;
        // Called twice with the clock standing still: a direct offer isn't held back by the
        // spacing, and the pair shows that the identifiers differ.
        f.detector->offerRecording(lead, appName);
        f.detector->offerRecording(lead, appName);
        QCOMPARE(f.notifications.posted.size(), 2u);
        const NotificationRequest& r = f.notifications.posted.front();
        QCOMPARE(r.title, title);
        QCOMPARE(r.body, lead + fixedSentence);
        QCOMPARE(r.category, u"MEETING_STARTED"_qs);
        QVERIFY2(r.silent, "an offer asks for no sound");
        // Without an application the key is left out, not stored empty.
        QCOMPARE(r.userInfo.contains(u"app"_qs), appName.has_value());
        if (appName)
            QCOMPARE(r.userInfo.value(u"app"_qs).toString(), *appName);
        // "meeting-" and a UUID in upper case without braces.
        QVERIFY2(QRegularExpression(u"^meeting-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_qs)
                     .match(r.identifier)
                     .hasMatch(),
                 qPrintable(r.identifier));
        QVERIFY(r.identifier != f.notifications.posted.back().identifier);
        // Only the poll's offers count for the spacing.
        QCOMPARE(f.detector->lastOffer(), std::nullopt);
    }

    void startRegistersTheOfferAndPolls() {
        Fixture f;
        f.watcher.front = app(u"zoom"_qs);
        // Registers the notification's category with its one action and starts the timer; the test
        // makes no poll by hand.
        f.detector->start();
        const QList<NotificationAction> actions = f.notifications.categories.value(u"MEETING_STARTED"_qs);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0].identifier, u"RECORD"_qs);
        QCOMPARE(actions[0].title, u"Record"_qs);
        QCOMPARE(f.notifications.categories.size(), 1);
        QVERIFY(f.detector->timer()->isActive());
        QCOMPARE(f.detector->timer()->interval(), 3000);

        // The timer's own poll sees the microphone taken.
        f.sound->setInput(true);
        // With a tick every 3 s the offer is due within one interval; 15 s leaves room for a slow
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(f.offeredApps(), QStringList{u"Zoom"_qs}, 15000);
    }

    // A poll that waits for a stuck server keeps the main thread free; the next ones are skipped.
    void pollWhileTheServerHangsIsSkipped() {
        Fixture f;
        f.watcher.front = app(u"zoom"_qs);
        f.sound->setInput(true);
        // `entered` tells the test that a query has begun, and `release` holds it there until the
        // test lets it go.
        QSemaphore entered, release;
        // Atomic because the hook counts on a worker thread while the test reads here.
        std::atomic<int> queries = 0;
        f.sound->beforeQuery = [&] {
            // Just the first query is held; the later ones pass, so one release is enough to
            // finish the poll.
            if (queries++ == 0) {
                entered.release();
                release.acquire();
            }
        };
        // The coroutine runs at once up to its first wait and then returns here, with the query
        // held on the worker thread.
        QCoro::Task<> first = f.detector->poll();
        // Looks at the count without taking it, and keeps the event loop running between tries.
        QTRY_VERIFY(entered.available() == 1);
        QVERIFY(f.detector->isPolling());
        QCoro::Task<> second = f.detector->poll();
        // Ready without the event loop having run: the skipped poll ended at once and didn't queue
        // behind the first.
        QVERIFY(second.isReady());
        QCOMPARE(queries.load(), 1);

        release.release();
        // The release lets the worker go on, but the poll itself finishes on this thread's event
        // loop, which has to run for it.
        QCoro::waitFor(first);
        QVERIFY(!f.detector->isPolling());
        QCOMPARE(f.offeredApps(), QStringList{u"Zoom"_qs});
        QCOMPARE(queries.load(), 2); // the state, then the programs
    }

    // The detector may go while its poll still waits for the server.
    void detectorGoneWhilePolling() {
        Fixture f;
        f.sound->setInput(true);
        QSemaphore entered, release;
        // Unlike the test above, this holds each query, so each needs a release of its own.
        f.sound->beforeQuery = [&] {
            entered.release();
            release.acquire();
        };
        QCoro::Task<> polling = f.detector->poll();
        // Blocks this thread for up to 10 s, which works because the query runs on another one.
        // The detector must not go before the query has begun.
        QVERIFY(entered.tryAcquire(1, 10000));
        // The poll's coroutine outlives its detector from here on, and has to notice that when it
        // resumes.
        f.detector.reset();
        release.release(2); // the state, then the programs
        // Waits for the poll to end before the semaphores, which the hook uses by reference, go
        // out of scope.
        QCoro::waitFor(polling);
        QVERIFY(f.notifications.posted.empty());
    }

    void unreachableServerCountsAsFree() {
        QTemporaryDir nowhere;
        // The real client, pointed at a socket in an empty folder, so its connection fails.
        Fixture f(std::make_shared<PulseSoundServer>(u"unix:"_qs + nowhere.filePath(u"native"_qs)));
        // With a call program in front, a failure taken for a busy microphone would lead to an
        // offer.
        f.watcher.front = app(u"zoom"_qs);
        f.poll();
        QVERIFY(!f.detector->micWasBusy());
        QVERIFY(f.notifications.posted.empty());
    }
};

// Gives the tests an event loop for timers and coroutines without needing a display.
QTEST_GUILESS_MAIN(TestMeetingDetector)
#include "tst_meetingdetector.moc"
