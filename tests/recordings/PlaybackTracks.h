#pragma once

// Recordings with tone tracks for the playback tests: each track is an M4A file written the way the
// recorder writes them, with a sine in chosen channels and an optional one-sample click.

#include "audio/AacFileWriter.h"
#include "model/LibraryFixture.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace talvo::test {

struct ToneTrack {
    QString name;
    double sampleRate = 48000;
    int channels = 2;
    double seconds = 1;
    double hz = 1000;
    /// Which channels carry the sound; the others stay silent.
    std::vector<bool> sounding{true, true};
    /// Where a full-scale one-sample click sits, in seconds; negative: none.
    double clickAt = -1;
    /// The tone starts here, in seconds; before it the track is silent.
    double soundFrom = 0;
};

inline bool writeToneTrack(const QString& path, const ToneTrack& t) {
    AacFileWriter writer(path, t.sampleRate, t.channels);
    const auto total = std::size_t(std::llround(t.seconds * t.sampleRate));
    const auto click = t.clickAt < 0 ? SIZE_MAX : std::size_t(std::llround(t.clickAt * t.sampleRate));
    constexpr std::size_t chunk = 4096;
    for (std::size_t at = 0; at < total; at += chunk) {
        const std::size_t n = std::min(chunk, total - at);
        AudioBlock block({t.sampleRate, t.channels}, n);
        for (int c = 0; c < t.channels; ++c) {
            if (!t.sounding[std::size_t(c)])
                continue;
            for (std::size_t i = 0; i < n; ++i) {
                const double when = double(at + i) / t.sampleRate;
                const float tone = when < t.soundFrom ? 0.0f : 0.25f * float(std::sin(2 * std::numbers::pi * t.hz * when));
                block.channels[std::size_t(c)][i] = at + i == click ? 0.9f : tone;
            }
        }
        if (!writer.write(block))
            return false;
    }
    return writer.finish();
}

/// A recording whose folder holds the tracks (written) and names `audioFiles` (some may be missing).
inline Recording toneRecording(const LibraryFixture& fx, const std::vector<ToneTrack>& tracks,
                               const QStringList& audioFiles) {
    Recording r;
    r.id = QUuid::createUuid();
    r.title = QStringLiteral("Tones");
    r.audioFiles = audioFiles;
    const QString folder = QStringLiteral("Recordings/") + uuidText(r.id) + u'/';
    QDir().mkpath(fx.path(folder));
    for (const ToneTrack& t : tracks)
        if (!writeToneTrack(fx.path(folder + t.name), t))
            qFatal("could not write %s", qPrintable(t.name));
    return r;
}

/// The strength of `hz` in one channel of interleaved audio (Goertzel), as an amplitude.
inline double toneLevel(const std::vector<float>& interleaved, int channels, int channel, double rate, double hz,
                        std::size_t fromFrame = 0, std::size_t toFrame = SIZE_MAX) {
    toFrame = std::min(toFrame, interleaved.size() / std::size_t(channels));
    if (toFrame <= fromFrame)
        return 0;
    const double w = 2 * std::numbers::pi * hz / rate;
    const double k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = fromFrame; i < toFrame; ++i) {
        const double s = interleaved[i * std::size_t(channels) + std::size_t(channel)] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(toFrame - fromFrame);
}

} // namespace talvo::test
