#include "recordings/VoiceEmbedding.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace talvo {

namespace voice {

namespace {

// The mel scale's ends in single precision: 80 Hz and 7,600 Hz.
constexpr float lowestMel = 121.95607f;
constexpr float melSpan = 2665.0222f;
constexpr float lowestEdgeHz = 79.99999f;
// The single-precision π the coefficients were defined with (one unit in the last place below the
// nearest float to π).
constexpr float pi = 3.1415925f;

Tables buildTables() {
    Tables t{};
    for (std::size_t n = 0; n < frameLength; ++n)
        t.hammingWindow[n] = float(0.54 - 0.46 * std::cos(2 * M_PI * double(n) / double(frameLength)));

    for (std::size_t i = 0; i < t.melBins.size(); ++i) {
        float hz = lowestEdgeHz;
        if (i > 0) {
            const float mel = lowestMel + float(i) * melSpan / 27.0f;
            hz = 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f);
        }
        t.melBins[i] = int(hz / float(sampleRate) * float(fftSize));
    }
    for (std::size_t k = 0; k < melFilters; ++k) {
        const int b0 = t.melBins[k], b1 = t.melBins[k + 1], b2 = t.melBins[k + 2];
        auto& filter = t.melFilterbank[k];
        filter.fill(0.0f);
        for (int l = b0; l < b1; ++l)
            if (l < int(powerBins))
                filter[std::size_t(l)] = float(l - b0) / float(b1 - b0);
        for (int l = b1; l < b2; ++l)
            if (l < int(powerBins))
                filter[std::size_t(l)] = float(b2 - l) / float(b2 - b1);
    }

    for (std::size_t i = 0; i < coefficients; ++i)
        for (std::size_t j = 0; j < melFilters; ++j)
            t.dctMatrix[i][j] = std::cos(float(i) * pi * (float(j) + 0.5f) / float(melFilters));
    return t;
}

// FFTW's planner is not thread-safe, and other parts of the process plan FFTs too: FFTW is asked to guard
// its planner, and the one plan is made once. Executing a finished plan on other arrays is thread-safe.
struct Fft {
    fftwf_plan plan = nullptr;

    Fft() {
        fftwf_make_planner_thread_safe();
        float* in = fftwf_alloc_real(fftSize);
        fftwf_complex* out = fftwf_alloc_complex(fftSize / 2 + 1);
        if (in && out)
            plan = fftwf_plan_dft_r2c_1d(int(fftSize), in, out, FFTW_ESTIMATE);
        fftwf_free(in);
        fftwf_free(out);
    }
    static const Fft& get() {
        static const Fft fft;
        return fft;
    }
};

struct FftBuffers {
    float* in = fftwf_alloc_real(fftSize);
    fftwf_complex* out = fftwf_alloc_complex(fftSize / 2 + 1);
    FftBuffers() = default;
    FftBuffers(const FftBuffers&) = delete;
    FftBuffers& operator=(const FftBuffers&) = delete;
    ~FftBuffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
};

// The first and one-past-last non-zero bin of each filter, so a mel energy sums only its triangle.
struct FilterSpan {
    std::size_t from = 0;
    std::size_t to = 0;
};

std::array<FilterSpan, melFilters> filterSpans(const Tables& t) {
    std::array<FilterSpan, melFilters> spans{};
    for (std::size_t k = 0; k < melFilters; ++k) {
        const auto& f = t.melFilterbank[k];
        std::size_t from = powerBins, to = 0;
        for (std::size_t l = 0; l < powerBins; ++l)
            if (f[l] != 0.0f) {
                from = std::min(from, l);
                to = l + 1;
            }
        spans[k] = from < to ? FilterSpan{from, to} : FilterSpan{};
    }
    return spans;
}

} // namespace

const Tables& Tables::get() {
    static const Tables tables = buildTables();
    return tables;
}

std::size_t frameCount(std::size_t samples) {
    return samples < frameLength ? 0 : (samples - frameLength) / frameHop + 1;
}

float energyCut(std::span<const float> energies) {
    std::vector<float> sorted(energies.begin(), energies.end());
    const auto at = std::size_t(0.4 * double(sorted.size()));
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(at), sorted.end());
    return sorted[at];
}

} // namespace voice

std::optional<VoiceEmbedding> speakerEmbedding(std::span<const float> samples) {
    using namespace voice;
    if (samples.size() < fewestSamples)
        return std::nullopt;
    const std::size_t frames = frameCount(samples.size());
    if (frames < fewestFrames)
        return std::nullopt;
    const Tables& t = Tables::get();
    const Fft& fft = Fft::get();
    static const std::array<FilterSpan, melFilters> spans = filterSpans(t);
    FftBuffers buffers;
    if (!fft.plan || !buffers.in || !buffers.out)
        return std::nullopt;

    std::vector<std::array<float, coefficients>> cepstra(frames);
    std::vector<float> energies(frames);
    std::array<float, powerBins> power{};
    std::array<float, melFilters> logMel{};
    std::fill(buffers.in + frameLength, buffers.in + fftSize, 0.0f);
    for (std::size_t f = 0; f < frames; ++f) {
        const float* x = samples.data() + f * frameHop;
        float energy = 0;
        for (std::size_t n = 0; n < frameLength; ++n) {
            const float v = x[n] * t.hammingWindow[n];
            buffers.in[n] = v;
            energy += v * v;
        }
        // Damaged audio (not a number, infinite) would spread through the standardisation to every
        // other segment's distances; such a segment is not measured.
        if (!std::isfinite(energy))
            return std::nullopt;
        energies[f] = energy;
        fftwf_execute_dft_r2c(fft.plan, buffers.in, buffers.out);
        // The packed form of a real FFT that is scaled by 2: bin 0 carries the DC term as its real part
        // and the Nyquist term as its imaginary part.
        const fftwf_complex* X = buffers.out;
        power[0] = 4.0f * (X[0][0] * X[0][0] + X[powerBins][0] * X[powerBins][0]);
        for (std::size_t k = 1; k < powerBins; ++k)
            power[k] = 4.0f * (X[k][0] * X[k][0] + X[k][1] * X[k][1]);
        for (std::size_t k = 0; k < melFilters; ++k) {
            const auto& filter = t.melFilterbank[k];
            float e = 0;
            for (std::size_t l = spans[k].from; l < spans[k].to; ++l)
                e += power[l] * filter[l];
            logMel[k] = e <= 1e-10f ? floorLog : std::log(e);
        }
        for (std::size_t i = 0; i < coefficients; ++i) {
            float c = 0;
            for (std::size_t j = 0; j < melFilters; ++j)
                c += logMel[j] * t.dctMatrix[i][j];
            cepstra[f][i] = c;
        }
    }

    const float cut = energyCut(energies);
    std::size_t kept = 0;
    std::array<double, coefficients> sum{};
    for (std::size_t f = 0; f < frames; ++f) {
        if (!(energies[f] >= cut))
            continue;
        ++kept;
        for (std::size_t i = 0; i < coefficients; ++i)
            sum[i] += cepstra[f][i];
    }
    if (kept < fewestKeptFrames)
        return std::nullopt;
    std::array<double, coefficients> mean{};
    for (std::size_t i = 0; i < coefficients; ++i)
        mean[i] = sum[i] / double(kept);
    std::array<double, coefficients> squares{};
    for (std::size_t f = 0; f < frames; ++f) {
        if (!(energies[f] >= cut))
            continue;
        for (std::size_t i = 0; i < coefficients; ++i) {
            const double d = double(cepstra[f][i]) - mean[i];
            squares[i] += d * d;
        }
    }
    VoiceEmbedding embedding{};
    for (std::size_t i = 0; i < coefficients; ++i) {
        embedding[i] = float(mean[i]);
        embedding[coefficients + i] = float(std::sqrt(squares[i] / double(kept)));
    }
    if (!std::all_of(embedding.begin(), embedding.end(), [](float v) { return std::isfinite(v); }))
        return std::nullopt;
    return embedding;
}

} // namespace talvo
