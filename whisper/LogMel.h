#pragma once

#include "whisper/Whisper.h" // sampleRate

#include <span>
#include <vector>

namespace whisper {

class ThreadPool;

constexpr int fftSize = 400;
constexpr int hopLength = 160;
constexpr int windowSamples = 30 * sampleRate;          // one 30 s window
constexpr int windowFrames = windowSamples / hopLength; // 3000 mel frames per window

// A log-mel spectrogram, bin-major: value(bin, frame) = data[bin * frames + frame].
struct MelSpectrogram {
    int bins = 0;
    int frames = 0;
    std::vector<float> data;
    float value(int bin, int frame) const { return data[std::size_t(bin) * frames + frame]; }
};

// The log-mel front end for a fixed number of mel bins: Hann-windowed 400-point FFTs every 160 samples,
// Slaney mel filters, log10 clamped to 8 below the peak and scaled to roughly [-1, 1]. Immutable after
// construction and safe to use from several threads.
class LogMel {
public:
    explicit LogMel(int bins);
    ~LogMel();
    LogMel(const LogMel&) = delete;
    LogMel& operator=(const LogMel&) = delete;

    int bins() const { return bins_; }

    // 16 kHz mono samples, zero-padded to a whole number of 30 s windows (at least one): 3000 frames per
    // window. The clamp is taken over the whole result.
    MelSpectrogram compute(std::span<const float> samples, ThreadPool& pool) const;

    // The filter bank, [bins, fftSize / 2 + 1].
    const std::vector<float>& filters() const { return filters_; }

private:
    int bins_;
    std::vector<float> filters_;
    std::vector<float> window_;
    void* plan_ = nullptr;
};

} // namespace whisper
