#pragma once

// The port to the desktop's sound server: what the default input and output are, capture streams
// from the default input or from what the default output plays, and playback streams to the output.
// Linux implements it over libpulse (platform/linux/PulseSoundServer); tests may fake it.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace talvo {

/// The sound server refused or could not be reached; what() says why in the server's words.
class SoundServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SoundStreamFormat {
    double sampleRate = 0;
    int channelCount = 0;

    bool operator==(const SoundStreamFormat&) const = default;
};

/// A running capture. Destroying it stops the stream; once the destructor returns no callback runs any
/// more. Never destroy it from inside one of its own callbacks.
class SoundCaptureStream {
public:
    virtual ~SoundCaptureStream() = default;
};

/// A running playback to the default output. Destroying it silences the stream at once (what the server
/// still held is dropped); once the destructor returns no callback runs any more. Never destroy it from
/// inside one of its own callbacks.
class SoundPlaybackStream {
public:
    virtual ~SoundPlaybackStream() = default;
    /// How many frames the output has played so far, counted from the stream's first frame; never more
    /// than were handed over. Any thread.
    virtual std::int64_t playedFrames() = 0;
};

/// A program recording from the default input, as it introduced itself to the server. Fields it did not
/// give are empty.
struct RecordingProgram {
    /// Its name for people ("Zoom").
    QString name;
    /// The file name of its executable ("zoom").
    QString binary;
    /// Its application id: the one it gave the server, else the sandbox's (a Flatpak id).
    QString id;

    bool operator==(const RecordingProgram&) const = default;
};

class SoundServer {
public:
    enum class Device {
        defaultSource,      ///< the default input (the microphone)
        defaultSinkMonitor, ///< what the default output plays (system audio)
    };

    struct Callbacks {
        /// One block of exactly the requested frame count, interleaved 32-bit float, on the stream's own
        /// capture thread. Must return quickly; the server buffers meanwhile.
        std::function<void(const float* interleaved, int frames)> onFrames;
        /// The stream ended without being asked to (the server went away, the device was removed). Called
        /// at most once, on the capture thread; no frames follow.
        std::function<void()> onFailure;
    };

    struct PlaybackCallbacks {
        /// Fills exactly `frames` frames, interleaved 32-bit float in the stream's format, on the stream's
        /// own playback thread. Must return quickly; what it cannot supply in time it fills with silence.
        std::function<void(float* interleaved, int frames)> onNeedFrames;
        /// The stream ended without being asked to. Called at most once, on the playback thread.
        std::function<void()> onFailure;
    };

    virtual ~SoundServer() = default;

    /// The default input's own format; none when the server cannot be reached or has no input but the
    /// monitor of an output (a monitor is not a microphone).
    virtual std::optional<SoundStreamFormat> defaultSourceFormat() = 0;

    /// Whether the server has an output whose sound can be captured.
    virtual bool hasDefaultSinkMonitor() = 0;

    /// Whether any program (this one included) is recording from the default input right now.
    virtual bool isDefaultSourceRunning() = 0;

    /// The programs recording from the default input right now (this one included), in the server's
    /// order; empty when none does or the server cannot be reached.
    virtual std::vector<RecordingProgram> recordingPrograms() = 0;

    /// Starts capturing `device` in `format`, delivering blocks of `framesPerBlock` frames. Throws
    /// SoundServerError when the server or the device is missing or refuses the stream.
    virtual std::unique_ptr<SoundCaptureStream> capture(Device device, SoundStreamFormat format,
                                                        int framesPerBlock, Callbacks callbacks) = 0;

    /// Starts a playback stream in `format` to the default output that keeps about `latencyFrames` frames
    /// queued at the server; it asks for frames as soon as it runs. Throws SoundServerError
    /// when the server or the output is missing or refuses the stream.
    virtual std::unique_ptr<SoundPlaybackStream> play(SoundStreamFormat format, int latencyFrames,
                                                      PlaybackCallbacks callbacks) = 0;
};

/// The desktop's own sound server, shared by everything in the process.
std::shared_ptr<SoundServer> systemSoundServer();

} // namespace talvo
