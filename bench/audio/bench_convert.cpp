// Converting one 2048-frame block, as the live engines do for every microphone block.

#include "audio/BufferConverter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The fixed seed gives the same samples on every run, and it carries on across channels, so they
// differ.
talvo::AudioBlock noise(talvo::AudioFormat format, std::size_t frames) {
    talvo::AudioBlock block(format, frames);
    unsigned seed = 1;
    for (auto& channel : block.channels)
        for (auto& s : channel) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits, scaled to [-0.5, 0.5): the first seed, 1015568748, gives 3967065
            // / 16777216 - 0.5, about -0.264.
            s = float(seed >> 8) / float(1u << 24) - 0.5f;
        }
    return block;
}

void convertBlock(benchmark::State& state) {
    const talvo::AudioFormat from{double(state.range(0)), int(state.range(1))};
    const talvo::AudioFormat to{16000, 1};
    talvo::BufferConverter converter(from, to);
    const talvo::AudioBlock block = noise(from, 2048);
    std::size_t frames = 0;
    for (auto _ : state) {
        auto out = converter.convert(block);
        frames += out ? out->frameLength() : 0;
        benchmark::DoNotOptimize(out);
    }
    // By the rate ratio, 2048 frames at 48000 Hz come to about 683 at 16000 Hz; a call that
    // returns nothing counts as 0.
    state.counters["outFrames/block"] = double(frames) / double(state.iterations());
}

} // namespace

BENCHMARK(convertBlock)->Args({48000, 2})->Args({44100, 1})->Args({16000, 1})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
