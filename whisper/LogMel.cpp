/*
 * Turns audio samples into a log-scaled mel spectrogram. The constructor prepares what depends
 * only on the number of bins and the frame size: the filter matrix, the window and an FFT plan.
 * Each computation pads the signal to whole windows, takes the power spectrum of overlapping
 * frames in parallel, multiplies it by the filters, and then compresses the result relative to its
 * overall peak. The plan is shared by the threads, while each piece of work has its own FFT
 * buffers.
 */
#include "whisper/LogMel.h"

#include "whisper/Error.h"
#include "whisper/Parallel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include <cblas.h>
#include <fftw3.h>

namespace whisper {

namespace {

// A real input's spectrum is symmetric, so FFTW returns just this half, from 0 Hz to half the
// sample rate inclusive.
constexpr int spectrumBins = fftSize / 2 + 1;

// FFTW's planner is not thread-safe (executing a finished plan is). Other parts of the process plan FFTs
// too, so FFTW is asked to guard its planner itself, and our own plans are made under a lock as well.
std::mutex& plannerMutex() {
    static std::mutex m;
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
    return m;
}

// Slaney's mel scale: linear below 1 kHz, logarithmic above.
double hzToMel(double hz) {
    // The two parts meet at 1000 Hz, which is 15 mel; 27 logarithmic steps further, 42 mel is 6400
    // Hz. melToHz is the exact inverse and must keep the same constants.
    constexpr double fSp = 200.0 / 3, minLogHz = 1000.0, minLogMel = minLogHz / fSp;
    const double logStep = std::log(6.4) / 27.0;
    return hz >= minLogHz ? minLogMel + std::log(hz / minLogHz) / logStep : hz / fSp;
}

double melToHz(double mel) {
    constexpr double fSp = 200.0 / 3, minLogHz = 1000.0, minLogMel = minLogHz / fSp;
    const double logStep = std::log(6.4) / 27.0;
    return mel >= minLogMel ? minLogHz * std::exp(logStep * (mel - minLogMel)) : fSp * mel;
}

// FFTW's allocator gives the buffers used for planning and those used for execution the same
// alignment, which running a plan on other arrays requires.
struct FftBuffers {
    float* in;
    fftwf_complex* out;
    FftBuffers() : in(fftwf_alloc_real(fftSize)), out(fftwf_alloc_complex(spectrumBins)) {}
    ~FftBuffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
};

} // namespace

LogMel::LogMel(int bins) : bins_(bins) {
    if (bins <= 0 || bins > 512)
        throw Error(Error::Kind::invalidArgument, "the number of mel bins must be between 1 and 512");
    // Triangular filters between mel-spaced edges, each normalised to unit area (Slaney).
    const double maxMel = hzToMel(sampleRate / 2.0);
    // Filter m rises from edge m, peaks at edge m + 1 and falls to zero at edge m + 2, so
    // neighbours overlap and two extra edges are needed.
    std::vector<double> edges(bins + 2);
    for (int i = 0; i < bins + 2; ++i)
        edges[i] = melToHz(maxMel * i / (bins + 1));
    filters_.assign(std::size_t(bins) * spectrumBins, 0.0f);
    for (int m = 0; m < bins; ++m) {
        const double norm = 2.0 / (edges[m + 2] - edges[m]);
        for (int k = 0; k < spectrumBins; ++k) {
            const double f = double(sampleRate) / 2 * k / (spectrumBins - 1);
            // Outside the triangle one of the two slopes is negative, and the clamp below turns
            // that into zero.
            const double lower = (f - edges[m]) / (edges[m + 1] - edges[m]);
            const double upper = (edges[m + 2] - f) / (edges[m + 2] - edges[m + 1]);
            filters_[std::size_t(m) * spectrumBins + k] =
                static_cast<float>(std::max(0.0, std::min(lower, upper)) * norm);
        }
    }
    // Dividing by fftSize, not fftSize - 1, makes the Hann window periodic: it starts at 0 and
    // does not return to 0 on its last sample.
    window_.resize(fftSize);
    for (int i = 0; i < fftSize; ++i)
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / fftSize));
    std::lock_guard lock(plannerMutex());
    FftBuffers buffers;
    plan_ = fftwf_plan_dft_r2c_1d(fftSize, buffers.in, buffers.out, FFTW_ESTIMATE);
}

LogMel::~LogMel() {
    // Destroying a plan touches the planner's shared data too, so it takes the same lock as making
    // one.
    std::lock_guard lock(plannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

MelSpectrogram LogMel::compute(std::span<const float> samples, ThreadPool& pool) const {
    // Rounds up to whole windows; empty input still yields one window, of silence.
    const std::size_t windows =
        std::max<std::size_t>(1, (samples.size() + windowSamples - 1) / windowSamples);
    const std::size_t total = windows * windowSamples;
    const int frames = static_cast<int>(windows * windowFrames);
    // Centred frames: the padded signal is reflected by half a frame at both ends.
    const std::ptrdiff_t half = fftSize / 2;
    // The end samples are not repeated: -1 reads sample 1, and `total` reads total - 2. Positions
    // past the real samples read as zero.
    auto sample = [&](std::ptrdiff_t i) -> float {
        if (i < 0)
            i = -i;
        else if (i >= std::ptrdiff_t(total))
            i = 2 * (std::ptrdiff_t(total) - 1) - i;
        return std::size_t(i) < samples.size() ? samples[std::size_t(i)] : 0.0f;
    };

    std::vector<float> power(std::size_t(frames) * spectrumBins);
    const auto plan = static_cast<fftwf_plan>(plan_);
    pool.parallelFor(std::size_t(frames), [&](std::size_t f0, std::size_t f1) {
        FftBuffers buffers;
        for (std::size_t f = f0; f < f1; ++f) {
            // Frame f is centred on sample f * hopLength, so frame 0 starts half a frame before
            // the signal.
            const std::ptrdiff_t start = std::ptrdiff_t(f) * hopLength - half;
            for (int i = 0; i < fftSize; ++i)
                buffers.in[i] = sample(start + i) * window_[i];
            fftwf_execute_dft_r2c(plan, buffers.in, buffers.out);
            float* row = power.data() + f * spectrumBins;
            for (int k = 0; k < spectrumBins; ++k)
                row[k] = buffers.out[k][0] * buffers.out[k][0] + buffers.out[k][1] * buffers.out[k][1];
        }
    });

    MelSpectrogram mel;
    mel.bins = bins_;
    mel.frames = frames;
    mel.data.resize(std::size_t(bins_) * frames);
    // mel[bins, frames] = filters[bins, spectrum] * power[frames, spectrum]^T
    pool.parallelFor(std::size_t(frames), [&](std::size_t f0, std::size_t f1) {
        // Each piece of work fills its own columns f0 to f1 of the result; the row stride stays
        // `frames`, so the pieces never write the same element.
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, bins_, int(f1 - f0), spectrumBins, 1.0f,
                    filters_.data(), spectrumBins, power.data() + f0 * spectrumBins, spectrumBins, 0.0f,
                    mel.data.data() + f0, frames);
    });
    // The peak spans all windows of the call, so it must be complete before the second pass. The
    // 1e-10 keeps log10 finite: pure silence gives -10 everywhere and ends as -1.5.
    float peak = -INFINITY;
    for (float& v : mel.data) {
        v = std::log10(std::max(v, 1e-10f));
        peak = std::max(peak, v);
    }
    // Values are held within 8 decades of the peak; with a peak of 0 the result runs from -1 to 1.
    const float floor = peak - 8.0f;
    for (float& v : mel.data)
        v = (std::max(v, floor) + 4.0f) / 4.0f;
    return mel;
}

} // namespace whisper
