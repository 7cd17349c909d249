/*
 * Drives Permissions against a fake probe and checks the flags it reports, the signals it sends,
 * how often the install callback runs and which settings pages get opened. A test sets the probe's
 * answers first and then calls Rig::make(), whose constructor takes a first reading. Later changes
 * to the probe show up once a poll tick, a refresh or a request reads it again. Spies are attached
 * after make(), so their counts leave out that first reading.
 */
#include "model/Permissions.h"
#include "fakes/FakePermissionProbe.h"

#include <QSignalSpy>
#include <QTest>

using namespace talvo;
using Status = PermissionProbe::Status;

namespace {

const QString pane = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");

// Members are destroyed in reverse order, so permissions, declared last, goes before the probe and
// the values its callbacks use.
struct Rig {
    FakePermissionProbe probe;
    int installs = 0;
    bool whisperModel = false;
    std::unique_ptr<Permissions> permissions;

    // Both callbacks capture this, so the Rig must stay where it is once make() has run.
    // whisperModel is read when the callback is called, so it reflects the value at that moment.
    Permissions& make() {
        permissions = std::make_unique<Permissions>(
            probe, [this] { ++installs; }, [this] { return whisperModel; });
        return *permissions;
    }
};

} // namespace

class PermissionsTest : public QObject {
    Q_OBJECT

private slots:
    // Accessibility is already granted at creation, so the install callback runs once from the
    // constructor without any tick. No timer exists until startPolling() is called.
    void creationRefreshesOnce() {
        Rig rig;
        rig.probe.microphone = Status::authorized;
        rig.probe.screen = true;
        rig.probe.accessibility = true;
        Permissions& p = rig.make();
        QVERIFY(p.microphoneGranted());
        QVERIFY(!p.speechGranted());
        QVERIFY(p.accessibilityGranted());
        QVERIFY(p.screenGranted());
        QCOMPARE(rig.installs, 1);
        QVERIFY(!p.timer());
    }

    void speechFromEitherRecogniser_data() {
        QTest::addColumn<int>("probeStatus");
        QTest::addColumn<bool>("whisperModel");
        QTest::addColumn<bool>("granted");
        QTest::newRow("classic model present") << int(Status::authorized) << false << true;
        QTest::newRow("only a Whisper model") << int(Status::denied) << true << true;
        QTest::newRow("no model at all") << int(Status::denied) << false << false;
    }
    // Either source is enough: in the second row the probe says denied, yet the Whisper model
    // alone makes speechGranted() true. The status travels through the table as an int and is cast
    // back here.
    void speechFromEitherRecogniser() {
        QFETCH(int, probeStatus);
        QFETCH(bool, whisperModel);
        QFETCH(bool, granted);
        Rig rig;
        rig.probe.speech = Status(probeStatus);
        rig.whisperModel = whisperModel;
        QCOMPARE(rig.make().speechGranted(), granted);
    }

    void grantArmsKeyMonitorAtNextTick() {
        Rig rig;
        Permissions& p = rig.make();
        QCOMPARE(rig.installs, 0);
        QSignalSpy spy(&p, &Permissions::accessibilityGrantedChanged);
        rig.probe.accessibility = true;
        // Changing the probe alone does nothing; this tick reads it, flips the flag, sends one
        // signal and takes installs from 0 to 1.
        p.pollTick();
        QVERIFY(p.accessibilityGranted());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(rig.installs, 1);
    }

    // A Wayland desktop may let the key be watched without a way to paste, or the other way round: the
    // key is armed as soon as it can be watched, and a dictation is delivered whenever pasting works.
    void keysWatchedAndPostedApart_data() {
        QTest::addColumn<bool>("watch");
        QTest::addColumn<bool>("post");
        QTest::addColumn<int>("installs");
        QTest::addColumn<bool>("pasteGranted");
        QTest::addColumn<QString>("problem");
        const QString noKey = QStringLiteral("No key. Add yourself to the input group.");
        const QString noPaste = QStringLiteral("No paste. Allow the request.");
        QTest::newRow("both") << true << true << 1 << true << QString();
        QTest::newRow("only the key") << true << false << 1 << false << noPaste;
        QTest::newRow("only the paste") << false << true << 0 << true << noKey;
        QTest::newRow("neither") << false << false << 0 << false << noKey;
    }
    // Installing follows watch alone and pasteGranted() follows post alone, while
    // accessibilityGranted() needs both. With watch true and post false, installs is 1 although
    // accessibility is false.
    void keysWatchedAndPostedApart() {
        QFETCH(bool, watch);
        QFETCH(bool, post);
        QFETCH(int, installs);
        QFETCH(bool, pasteGranted);
        QFETCH(QString, problem);
        Rig rig;
        rig.probe.accessibility = watch && post;
        rig.probe.watchKeys = watch;
        rig.probe.postKeys = post;
        // The text comes from the table and is expected back unchanged, so these rows check that
        // it is passed on, not how it is chosen.
        rig.probe.problem = problem;
        Permissions& p = rig.make();
        QCOMPARE(p.accessibilityGranted(), watch && post);
        QCOMPARE(rig.installs, installs);
        QCOMPARE(p.pasteGranted(), pasteGranted);
        QCOMPARE(p.accessibilityProblem(), problem);
    }

    void theProblemFollowsThePoll() {
        Rig rig;
        rig.probe.postKeys = false;
        rig.probe.problem = QStringLiteral("Waiting for your answer.");
        Permissions& p = rig.make();
        QSignalSpy problem(&p, &Permissions::accessibilityProblemChanged);
        QSignalSpy paste(&p, &Permissions::pasteGrantedChanged);
        // The probe's problem text is left in place on purpose: once access is granted,
        // accessibilityProblem() must be empty all the same. The second tick finds nothing new, so
        // the count stays at 1.
        rig.probe.postKeys = true;
        rig.probe.accessibility = true;
        p.pollTick();
        QVERIFY(p.pasteGranted());
        QVERIFY(p.accessibilityProblem().isEmpty());
        QCOMPARE(problem.count(), 1);
        QCOMPARE(paste.count(), 1);
        p.pollTick();
        QCOMPARE(problem.count(), 1);
    }

    void revokeOnlyFlipsTheFlag() {
        Rig rig;
        rig.probe.accessibility = true;
        Permissions& p = rig.make();
        rig.probe.accessibility = false;
        p.pollTick();
        QVERIFY(!p.accessibilityGranted());
        // The single install dates from creation; losing the permission must not run the callback
        // again.
        QCOMPARE(rig.installs, 1);
    }

    void unchangedRefreshNotifiesNoOne() {
        Rig rig;
        rig.probe.microphone = Status::authorized;
        Permissions& p = rig.make();
        QSignalSpy mic(&p, &Permissions::microphoneGrantedChanged);
        QSignalSpy speech(&p, &Permissions::speechGrantedChanged);
        QSignalSpy access(&p, &Permissions::accessibilityGrantedChanged);
        QSignalSpy screen(&p, &Permissions::screenGrantedChanged);
        p.refreshPermissions();
        // Counts cannot be negative, so a sum of 0 means that none of the four signals was sent.
        QCOMPARE(mic.count() + speech.count() + access.count() + screen.count(), 0);
    }

    void requestMicrophone_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("granted");
        QTest::newRow("not determined asks") << int(Status::notDetermined) << 1 << QStringList() << true;
        QTest::newRow("denied opens the page")
            << int(Status::denied) << 0 << QStringList{pane + "Privacy_Microphone"} << false;
        QTest::newRow("authorised only refreshes") << int(Status::authorized) << 0 << QStringList() << true;
    }
    void requestMicrophone() {
        QFETCH(int, status);
        QFETCH(int, prompts);
        QFETCH(QStringList, opened);
        QFETCH(bool, granted);
        Rig rig;
        rig.probe.microphone = Status(status);
        Permissions& p = rig.make();
        // No event loop runs between this call and the checks, so the answer to the prompt must
        // reach microphoneGranted() before the call returns. In the first row the status starts as
        // notDetermined and the flag is true right afterwards.
        p.requestMicrophone();
        QCOMPARE(rig.probe.microphonePrompts, prompts);
        QCOMPARE(rig.probe.opened, opened);
        QCOMPARE(p.microphoneGranted(), granted);
    }

    // The page opens from the last refresh's answer, even when the model arrived a moment ago.
    void requestSpeechUsesLastRefresh() {
        Rig rig;
        Permissions& p = rig.make();
        rig.probe.speech = Status::authorized;
        // The flag is still false from creation, so the page opens, and the refresh in the same
        // call then turns it true. The second call sees true and opens nothing, which leaves one
        // entry.
        p.requestSpeech();
        QCOMPARE(rig.probe.opened, QStringList{pane + "Privacy_SpeechRecognition"});
        QVERIFY(p.speechGranted());
        p.requestSpeech();
        QCOMPARE(rig.probe.opened.size(), 1);
    }

    void invalidAnchorOpensNothing() {
        Rig rig;
        Permissions& p = rig.make();
        // A space and the broken percent escape %zz cannot form a valid address, so the call
        // returns false and nothing reaches the probe.
        QVERIFY(!p.openPrivacyPane("bad anchor%zz"));
        QVERIFY(rig.probe.opened.isEmpty());
    }

    void pollingReplacesTimer() {
        Rig rig;
        Permissions& p = rig.make();
        QSignalSpy spy(&p, &Permissions::timerChanged);
        p.startPolling();
        QTimer* first = p.timer();
        QVERIFY(first && first->isActive());
        QCOMPARE(first->interval(), 2000);
        p.startPolling();
        QVERIFY(p.timer() != first);
        // The replaced timer is still used here, so startPolling() has to stop it at once but may
        // not destroy it before returning.
        QVERIFY(!first->isActive());
        // One signal for each startPolling() call; an extra one for clearing the old timer would
        // make it 3.
        QCOMPARE(spy.count(), 2);
        rig.probe.accessibility = true;
        // Waiting runs the event loop, so the real timer does the poll here instead of a direct
        // pollTick(). With a 2000 ms interval, the 3000 ms limit leaves room for one tick and a
        // second of delay.
        QTRY_VERIFY_WITH_TIMEOUT(p.accessibilityGranted(), 3000);
    }
};

// Polling needs an event loop but no window system, so a core application is enough. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PermissionsTest)
#include "tst_permissions.moc"
