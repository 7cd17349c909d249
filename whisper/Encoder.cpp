#include "whisper/Encoder.h"

#include "whisper/Attention.h"
#include "whisper/Config.h"
#include "whisper/Error.h"
#include "whisper/Kernels.h"
#include "whisper/LargeMemory.h"
#include "whisper/LogMel.h"
#include "whisper/Parallel.h"
#include "whisper/Weights.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace whisper {

using kernels::Activation;

AudioFeatures encode(const ModelConfig& c, const Weights& w, ThreadPool& pool, const MelSpectrogram& mel,
                     int window) {
    const int positions = c.maxSourcePositions;
    const int frames = 2 * positions; // the second convolution halves the frame rate
    if (mel.bins != c.nMels)
        throw Error(Error::Kind::invalidArgument, "the spectrogram has " + std::to_string(mel.bins) +
                                                      " mel bins but the model takes " +
                                                      std::to_string(c.nMels));
    if (window < 0 || std::size_t(window + 1) * frames > std::size_t(mel.frames))
        throw Error(Error::Kind::invalidArgument, "the spectrogram has no window " + std::to_string(window));
    const int d = c.dModel;
    const int first = window * frames;

    // Scratch is left uninitialised: every element is written before it is read, and zeroing some 80 MB on
    // one thread cost as much as several layers' worth of parallel work at eight threads. In large pages: each
    // call's scratch is fresh memory, faulted in 2 MiB at a time instead of 4 KiB.
    auto scratch = [](std::size_t n) { return largeArray<float>(n); };

    // Both convolutions (kernel 3, padding 1) as matrix products over unfolded inputs.
    auto columns = scratch(std::size_t(frames) * c.nMels * 3);
    pool.parallelFor(std::size_t(frames), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            float* col = columns.get() + t * c.nMels * 3;
            for (int ch = 0; ch < c.nMels; ++ch)
                for (int k = 0; k < 3; ++k) {
                    const std::ptrdiff_t f = std::ptrdiff_t(t) + k - 1;
                    col[ch * 3 + k] = f < 0 || f >= frames ? 0.0f : mel.value(ch, first + int(f));
                }
        }
    });
    auto stem = scratch(std::size_t(frames) * d);
    kernels::linear(pool, columns.get(), frames, w.conv1, stem.get(), Activation::gelu);

    columns = scratch(std::size_t(positions) * d * 3);
    pool.parallelFor(std::size_t(positions), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            float* col = columns.get() + t * d * 3;
            for (int k = 0; k < 3; ++k) {
                const std::ptrdiff_t f = 2 * std::ptrdiff_t(t) + k - 1;
                const float* in = f < 0 || f >= frames ? nullptr : stem.get() + std::size_t(f) * d;
                for (int ch = 0; ch < d; ++ch)
                    col[ch * 3 + k] = in ? in[ch] : 0.0f;
            }
        }
    });
    AudioFeatures out;
    out.positions = positions;
    out.width = d;
    out.data.resize(std::size_t(positions) * d);
    float* x = out.data.data();
    kernels::linear(pool, columns.get(), positions, w.conv2, x, Activation::gelu);
    columns.reset();
    stem.reset();
    pool.parallelFor(std::size_t(positions), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t i = t0 * d; i < t1 * d; ++i)
            x[i] += w.encoderPositions[i];
    });

    const std::size_t n = std::size_t(positions) * d;
    auto h = scratch(n), q = scratch(n), k = scratch(n), v = scratch(n);
    auto mlp = scratch(std::size_t(positions) * c.encoderFfnDim);
    for (const auto& layer : w.encoderLayers) {
        kernels::layerNorm(pool, x, positions, d, layer.attnNorm, h.get());
        kernels::linear(pool, h.get(), positions, layer.attn.q, q.get());
        kernels::linear(pool, h.get(), positions, layer.attn.k, k.get());
        kernels::linear(pool, h.get(), positions, layer.attn.v, v.get());
        attention::full(pool, q.get(), positions, k.get(), v.get(), positions, d, c.encoderHeads, h.get());
        kernels::linearAdd(pool, h.get(), positions, layer.attn.o, x);

        kernels::layerNorm(pool, x, positions, d, layer.mlpNorm, h.get());
        kernels::linear(pool, h.get(), positions, layer.fc1, mlp.get(), Activation::gelu);
        kernels::linearAdd(pool, mlp.get(), positions, layer.fc2, x);
    }
    kernels::layerNorm(pool, x, positions, d, w.encoderNorm, x);
    return out;
}

} // namespace whisper
