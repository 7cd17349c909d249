// The meeting offer end to end on a real sound server of the test's own (the environment's keeps its
// microphone busy): a program that calls itself
// Zoom starts recording from the microphone, the offer reaches the desktop's notification service (the
// notification daemon of python3-dbusmock on a bus of the test's own), and the user's Record answer
// reaches the recorder.

#include "app/ShellFixture.h"
#include "audio/PrivateSoundServer.h"
#include "audio/AudioFiles.h"
#include "fakes/FakeActiveApplicationWatcher.h"
#include "fakes/ManualClock.h"
#include "fakes/MockNotificationDaemon.h"
#include "fakes/PrivateBus.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/PulseSoundServer.h"
#include "recordings/MeetingDetector.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

class TestMeetingDetectorSound : public QObject {
    Q_OBJECT

    // A microphone that nothing records from yet.
    const QStringList serverWithMicrophone{
        u"load-module module-null-sink sink_name=out rate=48000 channels=2"_qs,
        u"load-module module-null-sink sink_name=feed rate=16000 channels=1"_qs,
        u"load-module module-remap-source master=feed.monitor source_name=mic"_qs,
        u"set-default-sink out"_qs,
        u"set-default-source mic"_qs,
    };

    // A program recording from the default input of `server` that introduces itself as `binary`/`name`.
    static std::unique_ptr<QProcess> startRecorder(const test::PrivateSoundServer& server, const QString& binary,
                                                   const QString& name) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PULSE_SERVER"_qs, server.address());
        env.insert(u"PULSE_PROP_OVERRIDE"_qs,
                   u"application.process.binary=%1 application.name=%2"_qs.arg(binary, name));
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(u"parecord"_qs, {u"--raw"_qs, u"--latency-msec=50"_qs});
        return process;
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment (scripts/test-env)");
    }

    // The programs recording from the microphone, as they introduced themselves, in the server's order.
    void recordingPrograms() {
        test::PrivateSoundServer server(serverWithMicrophone);
        QVERIFY2(server.running(), qPrintable(server.log()));
        PulseSoundServer pulse(server.address());
        QCOMPARE(pulse.recordingPrograms(), std::vector<RecordingProgram>{});
        const auto zoom = startRecorder(server, u"zoom"_qs, u"Zoom"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.recordingPrograms().size(), 1u, 10000);
        const auto discord = startRecorder(server, u"discord"_qs, u"Discord"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.recordingPrograms().size(), 2u, 10000);
        const std::vector<RecordingProgram> programs = pulse.recordingPrograms();
        QCOMPARE(programs[0].binary, u"zoom"_qs);
        QCOMPARE(programs[1].binary, u"discord"_qs);
        zoom->terminate();
        QVERIFY(zoom->waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(pulse.recordingPrograms().size(), 1u, 10000);
        QCOMPARE(pulse.recordingPrograms().front().binary, u"discord"_qs);
        discord->terminate();
        QVERIFY(discord->waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(pulse.recordingPrograms().size(), std::size_t(0), 10000);
    }

    void zoomRecordingIsOfferedAndTheAnswerStartsTheMeeting() {
        test::PrivateSoundServer server(serverWithMicrophone);
        QVERIFY2(server.running(), qPrintable(server.log()));
        PrivateBus bus;
        QVERIFY(bus.isUp());
        MockNotificationDaemon daemon(bus);
        QVERIFY(daemon.waitUntilReady());

        ShellFixture shell;
        FreedesktopNotifications notifications(bus.connection());
        notifications.setResponseHandler(
            [&](const NotificationResponse& response) { shell.actions.handleNotificationResponse(response); });
        QTemporaryDir dir;
        UserDefaults defaults{dir.filePath(u"Talvo.json"_qs)};
        Prefs prefs{defaults, u"en_US"_qs};
        prefs.setOfferMeetingRecording(true);
        // The program in front is no call program: the name comes from the sound server.
        FakeActiveApplicationWatcher watcher;
        watcher.front = RunningApplication{7, u"Text Editor"_qs, u"org.gnome.TextEditor"_qs};
        ManualClock clock;
        const auto pulse = std::make_shared<PulseSoundServer>(server.address());
        QVERIFY(!isMicrophoneBusy(pulse));
        MeetingDetector::Services services;
        services.soundServer = pulse;
        services.watcher = &watcher;
        services.notifications = &notifications;
        services.prefs = &prefs;
        services.recorder = &shell.recorder;
        services.dictationIsIdle = [] { return true; };
        services.clock = &clock;
        MeetingDetector detector(std::move(services));
        detector.start();

        const auto zoom = startRecorder(server, u"zoom"_qs, u"Zoom"_qs);
        QVERIFY(zoom->waitForStarted(5000));
        QElapsedTimer sinceStart;
        sinceStart.start();
        // One poll interval, with room for a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(daemon.notifyCalls().size(), 1, 15000);
        qInfo("offered %lld ms after the call began", qint64(sinceStart.elapsed()));
        QTRY_COMPARE(notifications.pendingCount(), 1);

        const QVariantList notify = daemon.notifyCalls().first();
        QCOMPARE(notify.value(3).toString(), u"Record this Zoom call?"_qs);
        QCOMPARE(notify.value(4).toString(),
                 u"Zoom is using your microphone. Talvo records both sides without joining the call. Audio stays "
                 "on this computer."_qs);
        const QStringList actions = notify.value(5).toStringList();
        QVERIFY2(actions.indexOf(u"RECORD"_qs) >= 0 && actions.value(actions.indexOf(u"RECORD"_qs) + 1) == u"Record"_qs,
                 qPrintable(actions.join(u',')));

        // The microphone stays taken: later polls offer nothing more.
        QCoro::waitFor(detector.poll());
        QCoro::waitFor(detector.poll());
        QVERIFY(detector.micWasBusy());
        QCOMPARE(daemon.notifyCalls().size(), 1);

        // The user chooses Record.
        QVERIFY(daemon.emitSignal(u"ActionInvoked"_qs, u"us"_qs, {1u, u"RECORD"_qs}));
        QTRY_COMPARE(shell.recorder.starts.size(), 1u);
        QCOMPARE(shell.recorder.starts.front(), (FakeRecorder::Start{RecordingKind::meeting, u"Zoom"_qs}));

        zoom->terminate();
        QVERIFY(zoom->waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestMeetingDetectorSound)
#include "tst_meetingdetector_sound.moc"
