#pragma once

// Small pieces several benchmarks share: statistics over timings, the calling thread's CPU time, the test
// environment's sound server, noise to feed it, and a sound server that passes everything to another while
// the benchmark watches each block delivered or asked for.

#include "platform/SoundServer.h"

#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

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

/// Whether the test environment's sound server is there (`PULSE_SERVER` is set); without it the benchmark
/// is skipped with the reason.
inline bool hasTestSoundServer(benchmark::State& state) {
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    state.SkipWithError("needs the test environment's sound server (scripts/test-env)");
    for (auto _ : state) {
    }
    return false;
}

/// Pink noise for both of a recording's streams, played into the test environment's microphone feed
/// ("micfeed") and to its speakers while a benchmark records, so each stream has something to encode.
class NoiseFeed {
public:
    /// Writes `seconds` of noise into `folder`: mic.wav (16 kHz mono) and out.wav (48 kHz stereo).
    NoiseFeed(const QString& folder, int seconds)
        : m_mic(folder + QStringLiteral("/mic.wav")), m_out(folder + QStringLiteral("/out.wav")) {
        write(m_mic, 16000, 1, seconds);
        write(m_out, 48000, 2, seconds);
    }
    ~NoiseFeed() { stop(); }

    void start() {
        m_feedMic.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                                                   QStringLiteral("micfeed"), m_mic});
        m_feedOut.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                                                   QStringLiteral("speakers"), m_out});
    }
    void stop() {
        for (QProcess* feed : {&m_feedMic, &m_feedOut}) {
            if (feed->state() == QProcess::NotRunning)
                continue;
            feed->kill();
            feed->waitForFinished();
        }
    }

private:
    static void write(const QString& file, int rate, int channels, int seconds) {
        QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                           QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
                           QStringLiteral("16"), file, QStringLiteral("synth"), QString::number(seconds),
                           QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.3")});
    }

    QString m_mic;
    QString m_out;
    QProcess m_feedMic;
    QProcess m_feedOut;
};

/// Passes every query, capture and playback to `inner`; a subclass sees each capture's blocks, or each
/// playback's requests for frames, by wrapping the callback before the stream starts.
class WatchedSoundServer : public SoundServer {
public:
    using FramesCallback = std::function<void(const float* interleaved, int frames)>;
    using NeedFramesCallback = std::function<void(float* interleaved, int frames)>;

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
        callbacks.onNeedFrames = watchPlayback(std::move(callbacks.onNeedFrames));
        return m_inner->play(format, latencyFrames, std::move(callbacks));
    }

protected:
    /// The callback the capture delivers to instead of `onFrames`; it must pass every block on.
    virtual FramesCallback watch(Device, SoundStreamFormat, int /*framesPerBlock*/, FramesCallback onFrames) {
        return onFrames;
    }
    /// The callback the playback asks instead of `onNeedFrames`; it must pass every request on.
    virtual NeedFramesCallback watchPlayback(NeedFramesCallback onNeedFrames) { return onNeedFrames; }

private:
    std::shared_ptr<SoundServer> m_inner;
};

} // namespace talvo::bench
