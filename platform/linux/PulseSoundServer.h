#pragma once

// The sound server port over libpulse (PulseAudio, or PipeWire's PulseAudio service).
//
// Queries share one connection, opened on first use and opened anew after a failure; each gives up after
// a few seconds, so a hung server cannot hold the caller for long. Each capture or playback stream has its
// own connection and its own thread (a libpulse threaded main loop): that thread is the stream's capture
// or playback thread, and every callback of the stream runs on it.

#include "platform/SoundServer.h"

namespace talvo {

class PulseSoundServer : public SoundServer {
public:
    /// `server`: a libpulse server address ("unix:/run/…/native"); empty means the user's default
    /// (PULSE_SERVER, then the usual places).
    explicit PulseSoundServer(QString server = {});
    ~PulseSoundServer() override;

    std::optional<SoundStreamFormat> defaultSourceFormat() override;
    bool hasDefaultSinkMonitor() override;
    bool isDefaultSourceRunning() override;
    std::vector<RecordingProgram> recordingPrograms() override;
    std::unique_ptr<SoundCaptureStream> capture(Device device, SoundStreamFormat format, int framesPerBlock,
                                                Callbacks callbacks) override;
    std::unique_ptr<SoundPlaybackStream> play(SoundStreamFormat format, int latencyFrames,
                                              PlaybackCallbacks callbacks) override;

private:
    struct Queries;
    // Runs `ask` over the kept connection; none when the server could not be asked.
    template <typename Result, typename Ask> std::optional<Result> query(Ask ask);

    QString m_server;
    std::unique_ptr<Queries> m_queries;
};

} // namespace talvo
