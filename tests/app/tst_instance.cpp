// One Talvo per session, shown with the real program on a bus of the test's own: later launches hand
// their request to the first instance and end.

#include "app/ShellFixture.h"
#include "app/launch/SingleInstance.h"
#include "fakes/MockNotificationDaemon.h"
#include "fakes/PrivateBus.h"
#include "model/UserDefaults.h"
#include "platform/linux/FreedesktopNotifications.h"

#include "talvo/BuildConfig.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace talvo;

namespace {

const QString appId = QString::fromLatin1(build::appId);
const QString program = QStringLiteral(TALVO_BINARY_DIR "/bin/talvo");

/// Private folders for one launch, so that what it wrote can be seen.
struct Home {
    QTemporaryDir dir;
    QString data() const { return dir.path() + u"/data"_qs; }
    QProcessEnvironment environment(const PrivateBus& bus) const {
        QProcessEnvironment env = bus.environment();
        env.insert(u"XDG_DATA_HOME"_qs, data());
        env.insert(u"XDG_CONFIG_HOME"_qs, dir.path() + u"/config"_qs);
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        return env;
    }
};

/// Runs `talvo` with `arguments` from `home` over `bus` until it ends. The first instance answers from this
/// test's event loop, so the wait keeps it turning. False when the launch did not end within 30 s.
bool runLaunch(QProcess& launch, const Home& home, const PrivateBus& bus, const QStringList& arguments) {
    launch.setProcessEnvironment(home.environment(bus));
    launch.setWorkingDirectory(home.dir.path());
    launch.start(program, arguments);
    return QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 30000);
}

QString describe(const LaunchRequest& request) {
    switch (request.kind) {
    case LaunchRequest::Kind::reopen:
        return u"reopen"_qs;
    case LaunchRequest::Kind::open:
        return u"open "_qs + request.uris.join(u' ');
    case LaunchRequest::Kind::action:
        return u"action "_qs + request.action;
    }
    return {};
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT

private slots:
    void laterLaunchesHandTheirRequestToTheFirst_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("received");
        QTest::newRow("no arguments") << QStringList{} << u"reopen"_qs;
        QTest::newRow("a link") << QStringList{u"talvo://transcribe?url=https%3A%2F%2Fa.example%2Fx"_qs}
                                << u"open talvo://transcribe?url=https%3A%2F%2Fa.example%2Fx"_qs;
        QTest::newRow("files") << QStringList{u"--transcribe"_qs, u"talk.m4a"_qs}
                               << u"open file://DIR/talk.m4a"_qs;
        QTest::newRow("an action") << QStringList{u"--action"_qs, u"new-voice-note"_qs}
                                   << u"action new-voice-note"_qs;
    }
    void laterLaunchesHandTheirRequestToTheFirst() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, received);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        // This test is the first instance.
        SingleInstance first(bus.connection(), appId);
        QCOMPARE(first.claim(), SingleInstance::Claim::first);
        QStringList requests;
        first.setHandler([&](const LaunchRequest& request) { requests << describe(request); });

        Home home;
        QFile(home.dir.filePath(u"talk.m4a"_qs)).open(QIODevice::WriteOnly);
        QProcess later;
        QVERIFY(runLaunch(later, home, bus, arguments));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QTRY_COMPARE(requests.size(), 1);
        QCOMPARE(requests.first().replace(QUrl::fromLocalFile(home.dir.path()).toString(), u"file://DIR"_qs),
                 received);
        // It ended before start-up: no library, settings or widget folder of its own.
        QVERIFY(!QDir(home.data()).exists());
    }

    void wrongArgumentsAreRefusedAndNothingIsHandedOver() {
        PrivateBus bus;
        SingleInstance first(bus.connection(), appId);
        QCOMPARE(first.claim(), SingleInstance::Claim::first);
        int requests = 0;
        first.setHandler([&](const LaunchRequest&) { ++requests; });
        Home home;
        QProcess later;
        QVERIFY(runLaunch(later, home, bus, {u"--action"_qs, u"fly"_qs}));
        QCOMPARE(later.exitCode(), 2);
        QVERIFY(later.readAllStandardError().contains("unknown action: fly"));
        QTest::qWait(100);
        QCOMPARE(requests, 0);
    }

    // A file manager's "Open With" shows no standard error: what cannot be transcribed is also told on
    // the desktop, whether or not Talvo runs.
    void filesThatCannotBeTranscribedAreToldOnTheDesktop_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("a missing file") << QStringList{u"--transcribe"_qs, u"gone.m4a"_qs} << 2
                                        << u"Not a file: gone.m4a"_qs;
        QTest::newRow("a folder") << QStringList{u"--transcribe"_qs, u"folder"_qs} << 2 << u"Not a file: folder"_qs;
        QTest::newRow("only a link") << QStringList{u"--transcribe"_qs, u"https://a.example/x.mp3"_qs} << 1
                                     << u"No audio or video files were selected."_qs;
    }
    void filesThatCannotBeTranscribedAreToldOnTheDesktop() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, body);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        MockNotificationDaemon daemon(bus);
        QVERIFY(daemon.waitUntilReady());
        Home home;
        QDir(home.dir.path()).mkdir(u"folder"_qs);
        QProcess launch;
        QVERIFY(runLaunch(launch, home, bus, arguments));
        QCOMPARE(launch.exitCode(), status);
        QVERIFY(!launch.readAllStandardError().isEmpty());
        const QList<QVariantList> calls = daemon.notifyCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(0).toString(), u"Talvo"_qs);
        QCOMPARE(calls.first().value(4).toString(), body);
        QVERIFY(!QDir(home.data()).exists());
    }

    // A launch prints its own words and nothing else, every time: its end used to race the bus thread
    // and add Qt's "Trying to construct an instance of an invalid type" in about a quarter of the runs.
    void aLaunchEndsWithoutNoise_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("refused") << QStringList{u"--transcribe"_qs} << 1
                                 << QByteArray("No audio or video files were selected.\n");
        QTest::newRow("handed over") << QStringList{u"--action"_qs, u"new-voice-note"_qs} << 0 << QByteArray();
    }
    void aLaunchEndsWithoutNoise() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, error);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        SingleInstance first(bus.connection(), appId);
        QCOMPARE(first.claim(), SingleInstance::Claim::first);
        first.setHandler([](const LaunchRequest&) {});
        Home home;
        for (int run = 0; run < 30; ++run) {
            QProcess launch;
            QVERIFY(runLaunch(launch, home, bus, arguments));
            QCOMPARE(launch.exitCode(), status);
            QCOMPARE(launch.readAllStandardError(), error);
        }
    }

    // The desktop entries installed for the user as scripts/run does: `xdg-open talvo://note` then
    // reaches the running Talvo (this test).
    void aLinkOpenedOnTheDesktopReachesTheRunningTalvo() {
        if (QStandardPaths::findExecutable(u"xdg-open"_qs).isEmpty())
            QSKIP("xdg-open is missing (xdg-utils)");
        PrivateBus bus;
        QVERIFY(bus.isUp());
        SingleInstance first(bus.connection(), appId);
        QCOMPARE(first.claim(), SingleInstance::Claim::first);
        QStringList requests;
        first.setHandler([&](const LaunchRequest& request) { requests << describe(request); });

        Home home;
        QProcessEnvironment env = home.environment(bus);
        env.insert(u"HOME"_qs, home.dir.path());
        // Only the test's own entries: no desktop's handler may answer instead.
        env.insert(u"XDG_DATA_DIRS"_qs, home.dir.path() + u"/nothing"_qs);
        env.insert(u"XDG_CONFIG_DIRS"_qs, home.dir.path() + u"/nothing"_qs);
        env.remove(u"XDG_CURRENT_DESKTOP"_qs);
        env.remove(u"BROWSER"_qs);
        QProcess install;
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::ForwardedChannels);
        install.start(u"" TALVO_SOURCE_DIR "/scripts/install-desktop"_qs, {u"" TALVO_BINARY_DIR "/bin"_qs});
        QVERIFY(install.waitForFinished(60000));
        QCOMPARE(install.exitCode(), 0);
        const QString apps = home.data() + u"/applications/"_qs;
        for (const QString& file : {apps + u"talvo.desktop"_qs, apps + u"talvo-transcribe.desktop"_qs,
                                    home.data() + u"/icons/hicolor/scalable/apps/talvo.svg"_qs,
                                    home.data() + u"/icons/hicolor/48x48/apps/talvo.png"_qs})
            QVERIFY2(QFile::exists(file), qPrintable(file));

        QProcess open;
        open.setProcessEnvironment(env);
        open.start(u"xdg-open"_qs, {u"talvo://note"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(requests, QStringList{u"open talvo://note"_qs}, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(open.state(), QProcess::NotRunning, 30000);
        QCOMPARE(open.exitCode(), 0);
    }

    void twoLaunchesAtOnceLeaveOneInstance() {
        PrivateBus bus;
        QVERIFY(bus.isUp());
        Home home;
        QProcess a, b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessEnvironment(home.environment(bus));
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        a.start(program, {});
        b.start(program, {});
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        // One hands its reopen to the other and ends; the other stays.
        QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning,
                                 30000);
        QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
        QProcess& running = &ended == &a ? b : a;
        QCOMPARE(ended.exitCode(), 0);
        QTest::qWait(500);
        QCOMPARE(running.state(), QProcess::Running);
        QDBusConnection observer = bus.connection();
        QVERIFY(observer.interface()->isServiceRegistered(appId));
        QCOMPARE(observer.interface()->servicePid(appId).value(), uint(running.processId()));

        // A third launch reaches the one left, and the quit path ends it normally.
        QProcess third;
        third.setProcessEnvironment(home.environment(bus));
        third.start(program, {u"talvo://open"_qs});
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 0);
        ::kill(pid_t(running.processId()), SIGTERM);
        QVERIFY(running.waitForFinished(30000));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);
        QTRY_VERIFY(!observer.interface()->isServiceRegistered(appId));
    }

    void answeringTheMeetingOfferOnTheDesktop_data() {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QStringList>("effects");
        QTest::newRow("Record") << u"ActionInvoked"_qs << QVariantList{1u, u"RECORD"_qs}
                                << QStringList{u"start meeting Zoom"_qs};
        QTest::newRow("body clicked") << u"ActionInvoked"_qs << QVariantList{1u, u"default"_qs}
                                      << QStringList{u"start meeting Zoom"_qs};
        QTest::newRow("dismissed") << u"NotificationClosed"_qs << QVariantList{1u, 2u} << QStringList{};
    }
    void answeringTheMeetingOfferOnTheDesktop() {
        QFETCH(QString, signal);
        QFETCH(QVariantList, arguments);
        QFETCH(QStringList, effects);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        MockNotificationDaemon daemon(bus);
        QVERIFY(daemon.waitUntilReady());
        ShellFixture shell;
        FreedesktopNotifications notifications(bus.connection());
        notifications.setResponseHandler([&](const NotificationResponse& response) {
            shell.actions.handleNotificationResponse(response);
        });
        notifications.registerCategory(u"MEETING_STARTED"_qs, {{u"RECORD"_qs, u"Record"_qs}});
        notifications.post({u"meeting-A"_qs,
                            u"MEETING_STARTED"_qs,
                            u"Record this Zoom call?"_qs,
                            u"Zoom is using your microphone."_qs,
                            {{u"app"_qs, u"Zoom"_qs}}});
        QTRY_COMPARE(notifications.pendingCount(), 1);

        // The daemon's mock interface plays the user.
        QVERIFY(daemon.emitSignal(signal, signal == u"ActionInvoked"_qs ? u"us"_qs : u"uu"_qs, arguments));
        QTRY_COMPARE(notifications.pendingCount(), 0);
        QCOMPARE(shell.effects(), effects);
    }

    void startUpReachesNoAddressBeyondLoopback() {
        if (QStandardPaths::findExecutable(u"strace"_qs).isEmpty())
            QSKIP("strace is not installed");
        PrivateBus bus;
        QVERIFY(bus.isUp());
        Home home;
        // The first launch's download of the recommended speech model goes to the model hub and the
        // automatic update check to the product's web site: the two start-up steps that may leave the
        // computer, so the download is taken as done and automatic checks are off here.
        QDir().mkpath(home.dir.path() + u"/config/Talvo"_qs);
        {
            UserDefaults settings(home.dir.path() + u"/config/Talvo/Talvo.json"_qs);
            settings.setValue(u"modelAutoInstallStarted"_qs, true);
            settings.setValue(u"autoCheckUpdates"_qs, false);
        }
        const QString trace = home.dir.filePath(u"connect.trace"_qs);
        QProcess traced;
        QProcessEnvironment env = home.environment(bus);
        // A leak checker cannot work under a tracer and would fail the program at exit (sanitizer builds).
        const QString asan = env.value(u"ASAN_OPTIONS"_qs);
        env.insert(u"ASAN_OPTIONS"_qs, (asan.isEmpty() ? QString() : asan + u':') + u"detect_leaks=0"_qs);
        traced.setProcessEnvironment(env);
        traced.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        traced.start(u"strace"_qs, {u"-f"_qs, u"-qq"_qs, u"-e"_qs, u"trace=connect,sendto,sendmsg"_qs,
                                    u"-o"_qs, trace, program});
        QVERIFY(traced.waitForStarted());
        // Ten seconds take in the moment of the first update check (eight seconds after launch).
        QTest::qWait(10000);
        QCOMPARE(traced.state(), QProcess::Running);
        QVERIFY(bus.waitForName(appId));
        const uint pid = bus.connection().interface()->servicePid(appId).value();
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(traced.waitForFinished(30000));
        QCOMPARE(traced.exitCode(), 0);

        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        QVERIFY2(log.contains(u"connect("_qs), "strace recorded no connection at all");
        static const QRegularExpression inet(u"sin6?_addr=[^)]*"_qs);
        for (const QString& line : log.split(u'\n')) {
            const QRegularExpressionMatch match = inet.match(line);
            if (!match.hasMatch())
                continue;
            const QString address = match.captured();
            QVERIFY2(address.contains(u"127."_qs) || address.contains(u"::1"_qs), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
