#pragma once

// The sound server port over libpulse (PulseAudio, or PipeWire's PulseAudio service).
//
// Queries open a short connection of their own and give up after a few seconds, so a hung server cannot
// hold the caller. Each capture or playback stream has its own connection and its own thread (a libpulse
// threaded main loop): that thread is the stream's capture or playback thread, and every callback of
// the stream runs on it.

#include "platform/SoundServer.h"

namespace talvo {

class PulseSoundServer : public SoundServer {
public:
    /// `server`: a libpulse server address ("unix:/run/…/native"); empty means the user's default
    /// (PULSE_SERVER, then the usual places).
    explicit PulseSoundServer(QString server = {});

    std::optional<SoundStreamFormat> defaultSourceFormat() override;
    bool hasDefaultSinkMonitor() override;
    bool isDefaultSourceRunning() override;
    std::vector<RecordingProgram> recordingPrograms() override;
    std::unique_ptr<SoundCaptureStream> capture(Device device, SoundStreamFormat format, int framesPerBlock,
                                                Callbacks callbacks) override;
    std::unique_ptr<SoundPlaybackStream> play(SoundStreamFormat format, int latencyFrames,
                                              PlaybackCallbacks callbacks) override;

private:
    QString m_server;
};

} // namespace talvo
