// The "transcribed" notice on the desktop's notification service (python3-dbusmock's daemon on a bus of
// the test's own): what the desktop is asked to show when a recording is ready, nothing while a Talvo
// window is active, and a click that names the recording.

#include "audio/AudioTestSupport.h"
#include "fakes/FakeRecorder.h"
#include "fakes/ManualMonotonicClock.h"
#include "fakes/MockNotificationDaemon.h"
#include "fakes/ScriptedTranscriber.h"
#include "fakes/StubLanguageModel.h"
#include "model/LibraryFixture.h"

#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "recordings/Processor.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;

// Runs one voice note through a real Processor and a real FreedesktopNotifications, with the
// recorder, language model, clock and transcriber replaced by fakes. The single test body runs
// once per data row: it enqueues the recording, waits for the processor to go idle, then reads the
// calls the mock daemon logged. With an active window it expects no call and stops there.
// Otherwise it checks the notice's arguments, then sends a click back over the same bus and
// follows it to the response handler.
class TestProcessorNotice : public QObject {
    Q_OBJECT

private slots:
    void noticeReachesTheDesktop_data() {
        QTest::addColumn<bool>("active");
        QTest::newRow("no Talvo window active") << false;
        QTest::newRow("a Talvo window active") << true;
    }
    void noticeReachesTheDesktop() {
        QFETCH(bool, active);
        // Bus and daemon are created anew for each row, so the call log starts empty and the
        // notification ids start over.
        PrivateBus bus;
        QVERIFY(bus.isUp());
        MockNotificationDaemon daemon(bus);
        QVERIFY(daemon.waitUntilReady());
        FreedesktopNotifications notifications(bus.connection());
        std::vector<NotificationResponse> responses;
        notifications.setResponseHandler([&](const NotificationResponse& r) { responses.push_back(r); });

        LibraryFixture lib;
        auto library = lib.open();
        UserDefaults defaults(lib.dir.filePath(QStringLiteral("Talvo.json")));
        Prefs prefs(defaults, QStringLiteral("en_US"));
        FakeRecorder recorder;
        StubLanguageModel model;
        // With the model unsupported, the recording must still reach ready and get a new title
        // without it.
        model.state = LanguageModel::Availability::systemUnsupported;
        ManualMonotonicClock timers;
        ScriptedTranscriber transcriber;
        // Keyed by bare file name, which has to match the entry in r.audioFiles below.
        transcriber.segments[QStringLiteral("mic.m4a")] = {
            {QUuid::createUuid(), 0, 2, std::nullopt, QStringLiteral("Pick up the parcel before six.")}};

        // The services are handed over as raw pointers to locals declared before the processor, so
        // they are destroyed after it.
        Processor::Services services;
        services.library = library.get();
        services.prefs = &prefs;
        services.recorder = &recorder;
        services.notifications = &notifications;
        services.model = &model;
        services.timers = &timers;
        services.transcribe = transcriber.function();
        services.applicationIsActive = [active] { return active; };
        Processor processor(std::move(services));

        Recording r = LibraryFixture::recording(QStringLiteral("Errands"), lib.clock.now(), Recording::Status::transcribing);
        r.kind = RecordingKind::note;
        r.duration = 2;
        r.audioFiles = {QStringLiteral("mic.m4a")};
        const QString folder = library->recordingsFolder() + u'/' + uuidText(r.id);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(test::ffmpegMake(folder + QStringLiteral("/mic.m4a"), {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac"}));
        // Stored before enqueue, which is given only the id.
        library->upsertRecording(r);

        // The spy has to exist before enqueue, or an early change would be missed.
        QSignalSpy running(&processor, &Processor::runningChanged);
        processor.enqueue(r.id);
        // Idle means the latest emission carried false; the isEmpty test keeps constLast off an
        // empty list.
        QTRY_VERIFY(!running.isEmpty() && !running.constLast().at(0).toBool());
        QCOMPARE(library->findRecording(r.id)->status, Recording::Status::ready);

        if (active) {
            // Give a wrongly sent notice the time to arrive.
            QVERIFY(!QTest::qWaitFor([&] { return !daemon.notifyCalls().isEmpty(); }, 500));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(daemon.notifyCalls().size(), 1, 10000);
        // Indexes follow the Notify signature: 1 is replaces_id, 3 the summary, 4 the body, 6 the
        // hints.
        const QVariantList notify = daemon.notifyCalls().first();
        QCOMPARE(notify.value(1).toUInt(), 0u); // a new notification, replacing none
        QCOMPARE(notify.value(3).toString(), QStringLiteral("Voice Note transcribed"));
        // The body is the title the write-up gave the note.
        const QString title = library->findRecording(r.id)->title;
        QVERIFY(title != QStringLiteral("Errands"));
        QCOMPARE(notify.value(4).toString(), title);
        // Silent: the desktop is asked for no sound.
        const QVariantMap hints = qdbus_cast<QVariantMap>(notify.value(6));
        QCOMPARE(hints.value(QStringLiteral("suppress-sound")).toBool(), true);
        QVERIFY(!hints.contains(QStringLiteral("sound-name")));
        // The daemon can log the call before its reply, which carries the id, is handled here.
        // Waiting for the pending entry keeps the click from arriving too early to be matched.
        QTRY_COMPARE(notifications.pendingCount(), 1);

        // A click on the notice names the recording.
        QVERIFY(daemon.emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {1u, QStringLiteral("default")}));
        // The signal comes in through the event loop, so the handler's result is polled for.
        QTRY_COMPARE(responses.size(), 1u);
        QCOMPARE(responses.front().identifier, uuidText(r.id));
        QCOMPARE(responses.front().userInfo.value(QStringLiteral("recording")).toString(), uuidText(r.id));
    }
};

QTEST_GUILESS_MAIN(TestProcessorNotice)
#include "tst_processor_notice.moc"
