// Recording from the microphone to AAC with the system-audio capture running too, in real time, on the
// real sound server (run it inside scripts/test-env). Measures how long each capture callback takes (the
// encoder runs inside it) against the block period, and whether every block arrived.
//
// TALVO_BENCH_SECONDS sets the length (default 60).

#include "bench/BenchSupport.h"

#include "audio/MicCapture.h"
#include "audio/SystemAudioCapture.h"
#include "platform/linux/PulseSoundServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times every block callback of the streams it opens; each stream writes only its own record.
class TimedSoundServer : public talvo::bench::WatchedSoundServer {
public:
    struct Record {
        std::vector<double> callbackMs;
        std::size_t frames = 0;
        Clock::time_point first{};
        Clock::time_point last{};
        double rate = 0;
        int framesPerBlock = 0;
    };

    using WatchedSoundServer::WatchedSoundServer;

    Record mic;
    Record system;

protected:
    FramesCallback watch(Device device, talvo::SoundStreamFormat format, int framesPerBlock,
                         FramesCallback forward) override {
        Record* record = device == Device::defaultSource ? &mic : &system;
        record->callbackMs.reserve(100000);
        record->rate = format.sampleRate;
        record->framesPerBlock = framesPerBlock;
        return [record, forward](const float* samples, int frames) {
            const auto start = Clock::now();
            forward(samples, frames);
            const auto end = Clock::now();
            if (record->frames == 0)
                record->first = start;
            record->last = start;
            record->frames += std::size_t(frames);
            record->callbackMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        };
    }
};

using talvo::bench::percentile;

void report(benchmark::State& state, const char* name, const TimedSoundServer::Record& r) {
    const std::string n(name);
    state.counters[n + "_blocks"] = double(r.callbackMs.size());
    state.counters[n + "_p99_ms"] = percentile(r.callbackMs, 0.99);
    state.counters[n + "_max_ms"] = percentile(r.callbackMs, 1.0);
    state.counters[n + "_median_ms"] = percentile(r.callbackMs, 0.5);
    state.counters[n + "_period_ms"] = 1000.0 * r.framesPerBlock / std::max(r.rate, 1.0);
    // Blocks that should have arrived between the first and the last one but did not.
    const double span = std::chrono::duration<double>(r.last - r.first).count();
    const double expected = span * r.rate / r.framesPerBlock + 1;
    state.counters[n + "_span_s"] = span;
    state.counters[n + "_lost_blocks"] = std::max(0.0, std::round(expected - double(r.callbackMs.size())));
}

void recordMicAndSystemAudio(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIntValue("TALVO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TALVO_BENCH_SECONDS")
                            : 60;
    QTemporaryDir dir;
    talvo::bench::NoiseFeed noise(dir.path(), seconds + 2);
    for (auto _ : state) {
        auto server = std::make_shared<TimedSoundServer>(std::make_shared<talvo::PulseSoundServer>());
        talvo::MicCapture mic(server);
        talvo::SystemAudioCapture system(server);
        noise.start();
        mic.start(dir.filePath("mic.m4a"));
        system.startBlocking(dir.filePath("system.m4a"));
        QThread::sleep(unsigned(seconds));
        mic.stop();
        system.stopBlocking();
        noise.stop();
        report(state, "mic", server->mic);
        report(state, "system", server->system);
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(recordMicAndSystemAudio)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
