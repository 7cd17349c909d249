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

AudioFeatures encode(const ModelConfig& c, const Weights& w, ThreadPool& pool, ScratchMemory& scratch,
                     const MelSpectrogram& mel, int window) {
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

    // One block of working memory, left uninitialised: every element is written before it is read, and
    // zeroing it cost as much as several layers' worth of parallel work at eight threads. The convolutions'
    // buffers and the layers' ones are never live together, so the layers' start over from the block's start.
    const std::size_t n = std::size_t(positions) * d;
    const std::size_t stemSize = std::size_t(frames) * d;
    const std::size_t convolutions =
        stemSize + std::max(std::size_t(frames) * c.nMels * 3, std::size_t(positions) * d * 3);
    // The feed-forward buffer is free while attention runs, and holds its repacked keys and values.
    const std::size_t mlpSize = std::max(std::size_t(positions) * c.encoderFfnDim,
                                         attention::workFloats(positions, d, c.encoderHeads));
    const std::size_t layers = 4 * n + mlpSize;
    const auto block = scratch.take(std::max(convolutions, layers) * sizeof(float));
    float* const memory = block.as<float>();

    // Both convolutions (kernel 3, padding 1) as matrix products over unfolded inputs.
    float* const stem = memory;
    float* const columns = memory + stemSize;
    pool.parallelFor(std::size_t(frames), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            float* col = columns + t * c.nMels * 3;
            for (int ch = 0; ch < c.nMels; ++ch)
                for (int k = 0; k < 3; ++k) {
                    const std::ptrdiff_t f = std::ptrdiff_t(t) + k - 1;
                    col[ch * 3 + k] = f < 0 || f >= frames ? 0.0f : mel.value(ch, first + int(f));
                }
        }
    });
    kernels::linear(pool, columns, frames, w.conv1, stem, Activation::gelu);

    pool.parallelFor(std::size_t(positions), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            float* col = columns + t * d * 3;
            for (int k = 0; k < 3; ++k) {
                const std::ptrdiff_t f = 2 * std::ptrdiff_t(t) + k - 1;
                const float* in = f < 0 || f >= frames ? nullptr : stem + std::size_t(f) * d;
                for (int ch = 0; ch < d; ++ch)
                    col[ch * 3 + k] = in ? in[ch] : 0.0f;
            }
        }
    });
    AudioFeatures out;
    out.positions = positions;
    out.width = d;
    out.data.resize(n);
    float* x = out.data.data();
    kernels::linear(pool, columns, positions, w.conv2, x, Activation::gelu);
    pool.parallelFor(std::size_t(positions), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t i = t0 * d; i < t1 * d; ++i)
            x[i] += w.encoderPositions[i];
    });

    float *const h = memory, *const q = h + n, *const k = q + n, *const v = k + n, *const mlp = v + n;
    for (const auto& layer : w.encoderLayers) {
        kernels::layerNorm(pool, x, positions, d, layer.attnNorm, h);
        kernels::linear(pool, h, positions, layer.attn.q, q);
        kernels::linear(pool, h, positions, layer.attn.k, k);
        kernels::linear(pool, h, positions, layer.attn.v, v);
        attention::unmasked(pool, q, positions, k, v, positions, d, c.encoderHeads, h, mlp);
        kernels::linearAdd(pool, h, positions, layer.attn.o, x);

        kernels::layerNorm(pool, x, positions, d, layer.mlpNorm, h);
        kernels::linear(pool, h, positions, layer.fc1, mlp, Activation::gelu);
        kernels::linearAdd(pool, mlp, positions, layer.fc2, x);
    }
    kernels::layerNorm(pool, x, positions, d, w.encoderNorm, x);
    return out;
}

} // namespace whisper
