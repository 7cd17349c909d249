#include "whisper/Encoder.h"

#include "whisper/Attention.h"
#include "whisper/Config.h"
#include "whisper/Error.h"
#include "whisper/Kernels.h"
#include "whisper/LogMel.h"
#include "whisper/Parallel.h"
#include "whisper/Weights.h"

#include <algorithm>
#include <cstring>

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

    // Both convolutions (kernel 3, padding 1) as matrix products over unfolded inputs.
    std::vector<float> columns(std::size_t(frames) * c.nMels * 3);
    pool.parallelFor(std::size_t(frames), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            float* col = columns.data() + t * c.nMels * 3;
            for (int ch = 0; ch < c.nMels; ++ch)
                for (int k = 0; k < 3; ++k) {
                    const std::ptrdiff_t f = std::ptrdiff_t(t) + k - 1;
                    col[ch * 3 + k] = f < 0 || f >= frames ? 0.0f : mel.value(ch, first + int(f));
                }
        }
    });
    std::vector<float> stem(std::size_t(frames) * d);
    kernels::linear(pool, columns.data(), frames, w.conv1, stem.data(), Activation::gelu);

    columns.assign(std::size_t(positions) * d * 3, 0.0f);
    pool.parallelFor(std::size_t(positions), [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            float* col = columns.data() + t * d * 3;
            for (int k = 0; k < 3; ++k) {
                const std::ptrdiff_t f = 2 * std::ptrdiff_t(t) + k - 1;
                if (f < 0 || f >= frames)
                    continue;
                const float* in = stem.data() + std::size_t(f) * d;
                for (int ch = 0; ch < d; ++ch)
                    col[ch * 3 + k] = in[ch];
            }
        }
    });
    AudioFeatures out;
    out.positions = positions;
    out.width = d;
    out.data.resize(std::size_t(positions) * d);
    float* x = out.data.data();
    kernels::linear(pool, columns.data(), positions, w.conv2, x, Activation::gelu);
    columns = {};
    stem = {};
    for (std::size_t i = 0; i < std::size_t(positions) * d; ++i)
        x[i] += w.encoderPositions[i];

    const std::size_t n = std::size_t(positions) * d;
    std::vector<float> h(n), q(n), k(n), v(n), mlp(std::size_t(positions) * c.encoderFfnDim);
    for (const auto& layer : w.encoderLayers) {
        kernels::layerNorm(pool, x, positions, d, layer.attnNorm, h.data());
        kernels::linear(pool, h.data(), positions, layer.attn.q, q.data());
        kernels::linear(pool, h.data(), positions, layer.attn.k, k.data());
        kernels::linear(pool, h.data(), positions, layer.attn.v, v.data());
        attention::full(pool, q.data(), positions, k.data(), v.data(), positions, d, c.encoderHeads,
                        h.data());
        kernels::linearAdd(pool, h.data(), positions, layer.attn.o, x);

        kernels::layerNorm(pool, x, positions, d, layer.mlpNorm, h.data());
        kernels::linear(pool, h.data(), positions, layer.fc1, mlp.data(), Activation::gelu);
        kernels::linearAdd(pool, mlp.data(), positions, layer.fc2, x);
    }
    kernels::layerNorm(pool, x, positions, d, w.encoderNorm, x);
    return out;
}

} // namespace whisper
