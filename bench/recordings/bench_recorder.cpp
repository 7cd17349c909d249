// A long meeting through the recorder: both captures, the level window and the clock running.
//
// fakeServer: a 60-minute meeting (TALVO_BENCH_MINUTES) fed by the fake sound server at ten times the real
// block rate. Reports whether every block sent reached the files, the main thread's busy time per second of
// audio, and how long one level takes from the capture thread to the window (median, 99th percentile).
//
// realServer: the same for 5 minutes (TALVO_BENCH_REAL_MINUTES) on the real sound server at real time, with
// noise played into the microphone and to the speakers. Run it inside scripts/test-env.

#include "bench/BenchSupport.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/FakeSoundServer.h"

#include "audio/AudioFiles.h"
#include "audio/MicCapture.h"
#include "model/MonotonicClock.h"
#include "model/Permissions.h"
#include "model/AppState.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "recordings/Recorder.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace talvo;
using bench::percentile;
using bench::threadCpuSeconds;
using Steady = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
}

// Notes the level of every microphone block and the moment the capture thread received it, then passes
// the block on. One producer (the capture thread), one reader (the main thread).
class HandOverProbe : public bench::WatchedSoundServer {
public:
    explicit HandOverProbe(std::shared_ptr<SoundServer> inner, std::size_t capacity)
        : WatchedSoundServer(std::move(inner)) {
        m_levels.resize(capacity);
        m_sentNs.resize(capacity);
    }

    /// On the main thread, for the level that just arrived in the window: the hand-over time, or nothing
    /// when no block sent since the last match had this level.
    std::optional<double> arrived(float level) {
        const std::size_t sent = m_sent.load(std::memory_order_acquire);
        for (std::size_t i = m_read; i < sent; ++i) {
            if (m_levels[i] == level) {
                m_read = i + 1;
                return double(nowNs() - m_sentNs[i]) / 1000.0;
            }
        }
        return std::nullopt;
    }
    std::size_t sent() const { return m_sent.load(); }

protected:
    FramesCallback watch(Device device, SoundStreamFormat format, int framesPerBlock,
                         FramesCallback forward) override {
        if (device != Device::defaultSource)
            return forward;
        m_block = AudioBlock({format.sampleRate, format.channelCount}, std::size_t(framesPerBlock));
        return [this, forward](const float* samples, int frames) {
            const std::size_t at = m_sent.load(std::memory_order_relaxed);
            if (at < m_levels.size()) {
                m_block.assignInterleaved(samples, std::size_t(frames));
                m_levels[at] = MicCapture::level(m_block);
                m_sentNs[at] = nowNs();
                m_sent.store(at + 1, std::memory_order_release);
            }
            forward(samples, frames);
        };
    }

private:
    AudioBlock m_block;
    std::vector<float> m_levels;
    std::vector<std::int64_t> m_sentNs;
    std::atomic<std::size_t> m_sent{0};
    std::size_t m_read = 0;
};

// A recorder over a library in a temporary folder, permissions granted, on the real clocks.
struct Rig {
    QTemporaryDir dir;
    Library library{dir.path() + QStringLiteral("/Talvo"), [](const QString&) { return true; }, [] {},
                    Clock::system()};
    FakePermissionProbe probe;
    std::unique_ptr<Permissions> permissions;
    AppState appState{library};
    FakeAlerts alerts;
    std::unique_ptr<Recorder> recorder;
    std::vector<double> handOverUs;
    std::size_t unmatched = 0;

    Rig(std::shared_ptr<HandOverProbe> sound) {
        probe.microphone = PermissionProbe::Status::authorized;
        permissions = std::make_unique<Permissions>(probe, std::function<void()>());
        Recorder::Services services;
        services.library = &library;
        services.permissions = permissions.get();
        services.appState = &appState;
        services.alerts = &alerts;
        services.soundServer = sound;
        services.clock = &Clock::system();
        services.timers = &MonotonicClock::system();
        recorder = std::make_unique<Recorder>(std::move(services));
        QObject::connect(recorder.get(), &Recorder::levelsChanged, [this, sound] {
            if (const auto us = sound->arrived(recorder->levels().last()))
                handOverUs.push_back(*us);
            else
                ++unmatched;
        });
    }

    QString file(const QString& name) const {
        return library.recordingsURL() + u'/' + uuidText(library.recordings().first().id) + u'/' + name;
    }
};

// Runs the event loop until `done` answers true, checking every 100 ms.
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(100);
    loop.exec();
}

void report(benchmark::State& state, Rig& rig, double audioSeconds, double mainCpu, std::size_t blocks) {
    state.counters["audio_s"] = audioSeconds;
    state.counters["blocks_sent"] = double(blocks);
    state.counters["main_busy_pct_of_audio"] = 100.0 * mainCpu / audioSeconds;
    state.counters["main_busy_ms_per_audio_s"] = 1000.0 * mainCpu / audioSeconds;
    state.counters["handover_p50_us"] = percentile(rig.handOverUs, 0.5);
    state.counters["handover_p99_us"] = percentile(rig.handOverUs, 0.99);
    state.counters["handover_max_us"] = percentile(rig.handOverUs, 1.0);
    state.counters["levels_applied"] = double(rig.handOverUs.size());
    state.counters["levels_unmatched"] = double(rig.unmatched);
}

void fakeServer(benchmark::State& state) {
    const double minutes = qEnvironmentVariableIntValue("TALVO_BENCH_MINUTES") > 0
                               ? qEnvironmentVariableIntValue("TALVO_BENCH_MINUTES")
                               : 60;
    constexpr double rate = 48000, speedUp = 10;
    constexpr int frames = MicCapture::blockFrames;
    const auto blocks = std::size_t(minutes * 60 * rate / frames);
    const auto period = std::chrono::nanoseconds(std::int64_t(1e9 * frames / rate / speedUp));

    // Blocks of noise at changing loudness, so that every level differs from the one before.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 1);
    std::vector<std::vector<float>> mic(32, std::vector<float>(frames)),
        system(32, std::vector<float>(2 * frames));
    for (std::size_t k = 0; k < mic.size(); ++k) {
        const float gain = 0.02f + 0.01f * float(k);
        for (float& s : mic[k])
            s = gain * noise(random);
        for (float& s : system[k])
            s = 0.5f * gain * noise(random);
    }

    for (auto _ : state) {
        auto fake = std::make_shared<FakeSoundServer>();
        auto probe = std::make_shared<HandOverProbe>(fake, blocks);
        Rig rig(probe);
        QCoro::waitFor(rig.recorder->start(RecordingKind::meeting, QStringLiteral("Bench")));

        std::atomic<bool> fed{false};
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = Steady::now();
        std::thread feeder([&] {
            const auto t0 = Steady::now();
            for (std::size_t i = 0; i < blocks; ++i) {
                std::this_thread::sleep_until(t0 + period * std::int64_t(i));
                fake->deliver(SoundServer::Device::defaultSource, mic[i % mic.size()]);
                fake->deliver(SoundServer::Device::defaultSinkMonitor, system[(i * 7) % system.size()]);
            }
            fed = true;
        });
        runUntil([&] { return fed.load() && rig.handOverUs.size() + rig.unmatched >= probe->sent(); });
        feeder.join();
        const double mainCpu = threadCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(Steady::now() - wall0).count();
        QCoro::waitFor(rig.recorder->stop());

        // Every block sent is in the files: their length against what was sent (the encoder's priming and
        // padding are less than one block).
        const double sentSeconds = double(blocks) * frames / rate;
        const double micSeconds = audioDuration(rig.file(QStringLiteral("mic.m4a")));
        const double systemSeconds = audioDuration(rig.file(QStringLiteral("system.m4a")));
        state.counters["mic_lost_blocks"] = std::round((sentSeconds - micSeconds) * rate / frames);
        state.counters["system_lost_blocks"] = std::round((sentSeconds - systemSeconds) * rate / frames);
        state.counters["wall_s"] = wall;
        report(state, rig, sentSeconds, mainCpu, blocks);
        state.SetIterationTime(wall);
    }
}

void realServer(benchmark::State& state) {
    if (!bench::hasTestSoundServer(state))
        return;
    const int minutes = qEnvironmentVariableIntValue("TALVO_BENCH_REAL_MINUTES") > 0
                            ? qEnvironmentVariableIntValue("TALVO_BENCH_REAL_MINUTES")
                            : 5;
    const int seconds = minutes * 60;
    QTemporaryDir dir;
    bench::NoiseFeed noise(dir.path(), seconds + 5);
    for (auto _ : state) {
        auto probe =
            std::make_shared<HandOverProbe>(systemSoundServer(), std::size_t(seconds + 10) * 48000 / 1024);
        Rig rig(probe);
        noise.start();
        QCoro::waitFor(rig.recorder->start(RecordingKind::meeting, QStringLiteral("Bench")));
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = Steady::now();
        runUntil([&] { return Steady::now() - wall0 >= std::chrono::seconds(seconds); });
        const double mainCpu = threadCpuSeconds() - cpu0;
        QCoro::waitFor(rig.recorder->stop());
        noise.stop();
        const double recorded = rig.library.recordings().first().duration;
        state.counters["mic_file_s"] = audioDuration(rig.file(QStringLiteral("mic.m4a")));
        state.counters["system_file_s"] = audioDuration(rig.file(QStringLiteral("system.m4a")));
        state.counters["recording_s"] = recorded;
        report(state, rig, seconds, mainCpu, probe->sent());
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(fakeServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(realServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
