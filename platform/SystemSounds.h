#pragma once

// The port to the desktop's short interface sounds ("Pop" when dictation starts, "Tink" when it
// stops). Playing never waits and never fails; a sound that cannot be played is simply not heard.

#include <QString>

namespace talvo {

class SystemSounds {
public:
    virtual ~SystemSounds() = default;
    /// Starts playing the sound called `name` and returns at once.
    virtual void play(const QString& name) = 0;
};

} // namespace talvo
