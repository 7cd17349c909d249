// Launching the real program: from exec to an idle event loop over a library of 5,000 recordings with
// 50 still to be transcribed, and a second launch that hands a link to the running one and exits (the
// launcher alone: it never loads the program).
// Everything runs on a private session bus and private folders; the "idle event loop" is the moment
// the program first answers a bus ping, which its loop serves only once start-up has finished.

#include "app/launch/SingleInstance.h"
#include "fakes/PrivateBus.h"
#include "model/RecordJson.h"
#include "model/UserDefaults.h"

#include "talvo/BuildConfig.h"

#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>

using namespace talvo;

namespace {

constexpr int recordingCount = 5000;
constexpr int pendingCount = 50;

const QString program = QStringLiteral(TALVO_BINARY_DIR "/bin/talvo");
const QString appId = QString::fromLatin1(build::appId);

struct Profile {
    QTemporaryDir dir;
    PrivateBus bus;

    Profile() {
        const QString recordings = dir.path() + QStringLiteral("/data/Talvo/Recordings/");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < recordingCount; ++i) {
            Recording r;
            r.id = QUuid::createUuid();
            r.kind = RecordingKind(i % 3);
            r.title = QStringLiteral("Weekly planning %1").arg(i);
            r.date = now.addSecs(-qint64(i) * 3600);
            r.duration = 1800;
            r.audioFiles = {QStringLiteral("mic.m4a")};
            r.status = i < pendingCount ? Recording::Status::transcribing : Recording::Status::ready;
            for (int s = 0; s < 40; ++s)
                r.segments << TranscriptSegment{QUuid::createUuid(), s * 5.0, s * 5.0 + 4.5,
                                                QStringLiteral("You"),
                                                QStringLiteral("we agreed to ship the release next week")};
            const QString folder = recordings + uuidText(r.id);
            QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/recording.json"));
            f.open(QIODevice::WriteOnly);
            f.write(recordjson::encode(r));
        }
        QDir().mkpath(dir.path() + QStringLiteral("/config/Talvo"));
        UserDefaults settings(dir.path() + QStringLiteral("/config/Talvo/Talvo.json"));
        // No model download on this launch: it would go to the network.
        settings.setValue(QStringLiteral("modelAutoInstallStarted"), true);
        settings.setValue(QStringLiteral("onboarded"), true);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = bus.environment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    /// Pings the running program until its loop answers; false after 60 s.
    bool waitUntilIdle() const {
        QDBusConnection connection = bus.connection();
        QDBusMessage ping = QDBusMessage::createMethodCall(appId, SingleInstance::objectPath(appId),
                                                           QStringLiteral("org.freedesktop.DBus.Peer"),
                                                           QStringLiteral("Ping"));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            if (connection.call(ping, QDBus::Block, 60000).type() == QDBusMessage::ReplyMessage)
                return true;
            QThread::msleep(1);
        }
        return false;
    }

    static void end(QProcess& talvo) {
        ::kill(pid_t(talvo.processId()), SIGTERM);
        talvo.waitForFinished(30000);
    }
};

Profile& profile() {
    static Profile p;
    return p;
}

void BM_LaunchToIdleLoop(benchmark::State& state) {
    Profile& p = profile();
    for (auto _ : state) {
        QProcess talvo;
        talvo.setProcessEnvironment(p.environment());
        talvo.start(program, {});
        if (!talvo.waitForStarted() || !p.waitUntilIdle()) {
            state.SkipWithError("the program did not come up");
            return;
        }
        state.PauseTiming();
        Profile::end(talvo);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchToIdleLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SecondLaunchHandsOverALink(benchmark::State& state) {
    Profile& p = profile();
    QProcess first;
    first.setProcessEnvironment(p.environment());
    first.start(program, {});
    if (!first.waitForStarted() || !p.waitUntilIdle()) {
        state.SkipWithError("the first instance did not come up");
        return;
    }
    for (auto _ : state) {
        QProcess later;
        later.setProcessEnvironment(p.environment());
        later.start(program, {QStringLiteral("talvo://open")});
        if (!later.waitForFinished(30000) || later.exitCode() != 0) {
            state.SkipWithError("the second launch did not hand over");
            break;
        }
    }
    Profile::end(first);
}
BENCHMARK(BM_SecondLaunchHandsOverALink)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// What starting and ending any program costs from here, the floor under the hand-over above: on a
// loaded machine both grow alike.
void BM_EmptyProgramForComparison(benchmark::State& state) {
    for (auto _ : state) {
        QProcess empty;
        empty.start(QStringLiteral("/bin/true"), {});
        if (!empty.waitForFinished(30000) || empty.exitCode() != 0) {
            state.SkipWithError("/bin/true did not run");
            break;
        }
    }
}
BENCHMARK(BM_EmptyProgramForComparison)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
