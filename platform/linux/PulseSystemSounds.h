#pragma once

// The interface sounds, synthesised and played on the sound server's default output. Each sound plays
// on a short-lived thread of its own, so play() returns at once; a sound that cannot be played (no
// server, an unknown name) is simply not heard.

#include "platform/SystemSounds.h"

#include <functional>
#include <vector>

namespace talvo {

class PulseSystemSounds : public SystemSounds {
public:
    /// While `muted` answers true nothing is played (a system-audio recording would hear it).
    explicit PulseSystemSounds(std::function<bool()> muted = {});

    void play(const QString& name) override;

    /// The samples of a sound at 48 kHz mono, or none for a name that has no sound.
    static std::vector<float> samples(const QString& name);

private:
    std::function<bool()> m_muted;
};

} // namespace talvo
