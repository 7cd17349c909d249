// Playback of a meeting with two five-minute tracks (microphone 48 kHz mono, system audio 48 kHz
// stereo, both AAC as the recorder writes them).
//
// mixer: the mixer thread's time per 1,024-frame block (decode, convert, sum) while an output takes
// frames at about five times real time; p50, p99 and the worst block. start: the time play() takes on
// the main thread (seek, first frames, opening the stream) and from play() to the output's first request
// for frames. mainThread: the main thread's CPU time per second of playback (position ticks). start and
// mainThread play to the real sound server: run them inside scripts/test-env.

#include "bench/BenchSupport.h"
#include "recordings/PlaybackTracks.h"

#include "model/MonotonicClock.h"
#include "platform/linux/PulseSoundServer.h"
#include "recordings/PlaybackMix.h"
#include "recordings/RecordingPlayer.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

using namespace talvo;
using namespace talvo::test;
using bench::hasTestSoundServer;
using bench::percentile;
using bench::threadCpuSeconds;
using Steady = std::chrono::steady_clock;

struct Meeting {
    LibraryFixture fx;
    std::unique_ptr<Library> library = fx.open();
    Recording recording = toneRecording(fx,
                                        {{"mic.m4a", 48000, 1, 300, 1000, {true}},
                                         {"system.m4a", 48000, 2, 300, 3000, {true, true}}},
                                        {"mic.m4a", "system.m4a"});
    QString file(const QString& name) const {
        return fx.path("Recordings/" + uuidText(recording.id) + "/" + name);
    }
};

Meeting& meeting() {
    static Meeting m;
    return m;
}

void mixer(benchmark::State& state) {
    std::vector<double> blockMs;
    for (auto _ : state) {
        AudioFileReader mic(meeting().file("mic.m4a"));
        AudioFileReader system(meeting().file("system.m4a"));
        std::vector<double> times;
        times.reserve(4096);
        std::mutex lock;
        {
            PlaybackMix mix({{&mic, 300}, {&system, 300}}, 60.0, [&](std::chrono::nanoseconds took) {
                std::lock_guard guard(lock);
                times.push_back(double(took.count()) / 1e6);
            });
            std::vector<float> out(2 * 1024);
            for (int i = 0; i < 20 * 48000 / 1024; ++i) {
                mix.fill(out.data(), 1024);
                QThread::usleep(4000);
            }
        }
        blockMs.insert(blockMs.end(), times.begin(), times.end());
    }
    state.counters["block_p50_ms"] = percentile(blockMs, 0.5);
    state.counters["block_p99_ms"] = percentile(blockMs, 0.99);
    state.counters["block_max_ms"] = percentile(blockMs, 1.0);
    state.counters["blocks"] = double(blockMs.size());
}
BENCHMARK(mixer)->Iterations(1)->Unit(benchmark::kMillisecond);

// Notes when the output first asks for frames.
class FirstRequest : public bench::WatchedSoundServer {
public:
    using WatchedSoundServer::WatchedSoundServer;
    std::atomic<Steady::rep> first{0};

protected:
    NeedFramesCallback watchPlayback(NeedFramesCallback forward) override {
        return [this, forward](float* out, int frames) {
            Steady::rep expected = 0;
            first.compare_exchange_strong(expected, Steady::now().time_since_epoch().count());
            forward(out, frames);
        };
    }
};

void start(benchmark::State& state) {
    if (!hasTestSoundServer(state))
        return;
    auto server = std::make_shared<FirstRequest>(std::make_shared<PulseSoundServer>());
    RecordingPlayer player(*meeting().library, server, MonotonicClock::system());
    player.load(meeting().recording);
    std::vector<double> playMs, firstMs;
    double from = 10;
    for (auto _ : state) {
        server->first = 0;
        const auto t0 = Steady::now();
        player.play(from);
        const auto t1 = Steady::now();
        while (server->first.load() == 0 && Steady::now() - t0 < std::chrono::seconds(2))
            QThread::usleep(100);
        state.PauseTiming();
        playMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        firstMs.push_back(
            std::chrono::duration<double, std::milli>(Steady::time_point(Steady::duration(server->first.load())) - t0)
                .count());
        player.pause();
        from += 7;
        state.ResumeTiming();
    }
    state.counters["play_call_p50_ms"] = percentile(playMs, 0.5);
    state.counters["play_call_max_ms"] = percentile(playMs, 1.0);
    state.counters["first_request_p50_ms"] = percentile(firstMs, 0.5);
    state.counters["first_request_max_ms"] = percentile(firstMs, 1.0);
}
BENCHMARK(start)->Iterations(20)->Unit(benchmark::kMillisecond);

void mainThread(benchmark::State& state) {
    if (!hasTestSoundServer(state))
        return;
    auto server = std::make_shared<PulseSoundServer>();
    RecordingPlayer player(*meeting().library, server, MonotonicClock::system());
    player.load(meeting().recording);
    double busy = 0, seconds = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuSeconds();
        const auto t0 = Steady::now();
        player.play(30.0);
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        player.pause();
        busy += threadCpuSeconds() - cpu0;
        seconds += std::chrono::duration<double>(Steady::now() - t0).count();
    }
    state.counters["main_busy_ms_per_s"] = 1000 * busy / seconds;
}
BENCHMARK(mainThread)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
