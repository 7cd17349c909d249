// One poll of the meeting detector on the real sound server while five programs record from the
// microphone (the last of them a call program, so the naming goes through the whole list).
//
// risingEdge: a poll that finds the microphone newly taken: the busy query, the programs query and the
// offer. steadyBusy: a poll of a microphone that stays taken (the busy query only). Each reports its wall
// time per poll and the main thread's CPU time per poll. It runs a sound server of its own (the test
// environment's keeps its microphone busy); run it inside scripts/test-env.

#include "audio/PrivateSoundServer.h"
#include "bench/BenchSupport.h"
#include "fakes/FakeActiveApplicationWatcher.h"
#include "fakes/FakeNotifications.h"
#include "fakes/FakeRecorder.h"
#include "fakes/ManualClock.h"

#include "audio/AudioFiles.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/linux/PulseSoundServer.h"
#include "recordings/MeetingDetector.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace talvo;
using Steady = std::chrono::steady_clock;

using bench::threadCpuSeconds;

// Five recording programs and what a detector works with.
struct Rig {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Talvo.json"))};
    Prefs prefs{defaults, QStringLiteral("en_US")};
    test::PrivateSoundServer server{{
        QStringLiteral("load-module module-null-sink sink_name=feed rate=16000 channels=1"),
        QStringLiteral("load-module module-remap-source master=feed.monitor source_name=mic"),
        QStringLiteral("set-default-source mic"),
    }};
    std::shared_ptr<PulseSoundServer> pulse = std::make_shared<PulseSoundServer>(server.address());
    FakeActiveApplicationWatcher watcher;
    FakeNotifications notifications;
    FakeRecorder recorder;
    ManualClock clock;
    std::vector<std::unique_ptr<QProcess>> programs;

    Rig() {
        prefs.setOfferMeetingRecording(true);
        watcher.front = RunningApplication{7, QStringLiteral("Text Editor"), QStringLiteral("org.gnome.TextEditor")};
        for (const char* binary : {"arecord", "obs", "audacity", "firefox-esr", "zoom"}) {
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PULSE_SERVER"), server.address());
            env.insert(QStringLiteral("PULSE_PROP_OVERRIDE"),
                       QStringLiteral("application.process.binary=%1 application.name=%1").arg(binary));
            process->setProcessEnvironment(env);
            process->setStandardOutputFile(QProcess::nullDevice());
            process->start(QStringLiteral("parecord"), {QStringLiteral("--raw")});
            programs.push_back(std::move(process));
        }
        const auto deadline = Steady::now() + std::chrono::seconds(20);
        while (pulse->recordingPrograms().size() < programs.size() && Steady::now() < deadline)
            QThread::msleep(50);
    }
    ~Rig() {
        for (auto& process : programs) {
            process->terminate();
            process->waitForFinished(3000);
        }
    }
    bool ready() { return pulse->recordingPrograms().size() == programs.size(); }

    std::unique_ptr<MeetingDetector> detector() {
        MeetingDetector::Services s;
        s.soundServer = pulse;
        s.watcher = &watcher;
        s.notifications = &notifications;
        s.prefs = &prefs;
        s.recorder = &recorder;
        s.dictationIsIdle = [] { return true; };
        s.clock = &clock;
        return std::make_unique<MeetingDetector>(std::move(s));
    }
};

// The rig with its five programs recording, or nothing (the benchmark skipped) without the test environment
// or when the programs did not start.
std::unique_ptr<Rig> readyRig(benchmark::State& state) {
    if (!bench::hasTestSoundServer(state))
        return nullptr;
    auto rig = std::make_unique<Rig>();
    if (!rig->ready()) {
        state.SkipWithError("the recording programs did not start");
        return nullptr;
    }
    return rig;
}

void report(benchmark::State& state, double mainCpu) {
    state.counters["main_thread_ms_per_poll"] =
        benchmark::Counter(1000.0 * mainCpu / double(state.iterations()));
}

void risingEdge(benchmark::State& state) {
    const auto rig = readyRig(state);
    if (!rig)
        return;
    double mainCpu = 0;
    std::size_t offers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto detector = rig->detector(); // a new one finds the microphone newly taken
        const std::size_t before = rig->notifications.posted.size();
        state.ResumeTiming();
        const double cpu0 = threadCpuSeconds();
        QCoro::waitFor(detector->poll());
        mainCpu += threadCpuSeconds() - cpu0;
        offers += rig->notifications.posted.size() - before;
    }
    if (offers != std::size_t(state.iterations()))
        state.SkipWithError("a poll made no offer");
    report(state, mainCpu);
}

void steadyBusy(benchmark::State& state) {
    const auto rig = readyRig(state);
    if (!rig)
        return;
    auto detector = rig->detector();
    QCoro::waitFor(detector->poll());
    double mainCpu = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuSeconds();
        QCoro::waitFor(detector->poll());
        mainCpu += threadCpuSeconds() - cpu0;
    }
    if (!detector->micWasBusy() || rig->notifications.posted.size() != 1)
        state.SkipWithError("the microphone was not seen taken throughout");
    report(state, mainCpu);
}

} // namespace

BENCHMARK(risingEdge)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(steadyBusy)->Iterations(200)->Unit(benchmark::kMillisecond);
