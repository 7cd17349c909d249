#pragma once

// Small pieces several benchmarks share: statistics over timings, the calling thread's CPU time, and a
// sound server that passes everything to another while the benchmark watches each block delivered.

#include "platform/SoundServer.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace talvo::bench {

/// The value at fraction `p` (0…1) of the sorted `values`; 0 for none.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

/// CPU time the calling thread has used, in seconds.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

/// Passes every query, capture and playback to `inner`; a subclass sees each capture's blocks by wrapping the
/// block callback before the capture starts.
class WatchedSoundServer : public SoundServer {
public:
    using FramesCallback = std::function<void(const float* interleaved, int frames)>;

    explicit WatchedSoundServer(std::shared_ptr<SoundServer> inner) : m_inner(std::move(inner)) {}

    std::optional<SoundStreamFormat> defaultSourceFormat() override { return m_inner->defaultSourceFormat(); }
    bool hasDefaultSinkMonitor() override { return m_inner->hasDefaultSinkMonitor(); }
    bool isDefaultSourceRunning() override { return m_inner->isDefaultSourceRunning(); }
    std::vector<RecordingProgram> recordingPrograms() override { return m_inner->recordingPrograms(); }
    std::unique_ptr<SoundCaptureStream> capture(Device device, SoundStreamFormat format, int framesPerBlock,
                                                Callbacks callbacks) override {
        callbacks.onFrames = watch(device, format, framesPerBlock, std::move(callbacks.onFrames));
        return m_inner->capture(device, format, framesPerBlock, std::move(callbacks));
    }
    std::unique_ptr<SoundPlaybackStream> play(SoundStreamFormat format, int latencyFrames,
                                              PlaybackCallbacks callbacks) override {
        return m_inner->play(format, latencyFrames, std::move(callbacks));
    }

protected:
    /// The callback the capture delivers to instead of `onFrames`; it must pass every block on.
    virtual FramesCallback watch(Device device, SoundStreamFormat format, int framesPerBlock,
                                 FramesCallback onFrames) = 0;

private:
    std::shared_ptr<SoundServer> m_inner;
};

} // namespace talvo::bench
