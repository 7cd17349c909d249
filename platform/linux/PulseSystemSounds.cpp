/*
 * Synthesises short decaying tones and plays each through a libpulse simple stream. A request
 * passes the mute check, then the name lookup, and only then starts a thread that owns its samples
 * and its own server connection. Nothing is shared between sounds, so they can overlap.
 */
#include "platform/linux/PulseSystemSounds.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <thread>

namespace talvo {

namespace {

constexpr int rate = 48000;

// A sine that starts at once and dies away: short, soft and never clicks at the end.
std::vector<float> ping(double frequency, double seconds, double decay, float gain) {
    const int n = int(seconds * rate);
    std::vector<float> out(std::size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // The decay alone leaves about 1.7% of the gain at the end of "Pop" (exp(-45 * 0.09)), so
        // the last 240 samples (5 ms) also ramp down linearly, the final one to 1/240.
        const double fadeOut = std::min(1.0, double(n - i) / (0.005 * rate));
        out[std::size_t(i)] =
            gain * float(std::sin(2 * M_PI * frequency * t) * std::exp(-t * decay) * fadeOut);
    }
    return out;
}

} // namespace

PulseSystemSounds::PulseSystemSounds(std::function<bool()> muted) : m_muted(std::move(muted)) {}

std::vector<float> PulseSystemSounds::samples(const QString& name) {
    if (name == u"Pop")
        return ping(660, 0.09, 45, 0.35f);
    if (name == u"Tink")
        return ping(1760, 0.12, 35, 0.25f);
    return {};
}

void PulseSystemSounds::play(const QString& name) {
    if (m_muted && m_muted())
        return;
    std::vector<float> sound = samples(name);
    if (sound.empty())
        return;
    std::thread([sound = std::move(sound)] {
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, rate, 1};
        int error = 0;
        // No server named: libpulse finds the user's own, PULSE_SERVER first.
        pa_simple* stream = pa_simple_new(nullptr, "Talvo", PA_STREAM_PLAYBACK, nullptr, "Interface sound",
                                          &sampleFormat, nullptr, nullptr, &error);
        if (!stream)
            return;
        // The write takes bytes, not samples, and returns once the data is buffered; without the
        // drain, freeing the stream could cut the sound off.
        if (pa_simple_write(stream, sound.data(), sound.size() * sizeof(float), &error) == 0)
            pa_simple_drain(stream, &error);
        pa_simple_free(stream);
    }).detach();
}

} // namespace talvo
