#pragma once

// A sound server whose input format the test chooses and whose capture stream the test drives: deliver()
// hands a block to the capture as the capture thread would, fail() ends the stream as a lost server does.

#include "platform/SoundServer.h"

#include <vector>

namespace talvo {

class FakeSoundServer : public SoundServer {
public:
    std::optional<SoundStreamFormat> source = SoundStreamFormat{48000, 1};
    bool monitor = true;
    bool sourceRunning = false;
    bool refuseCapture = false;

    // What the last capture() asked for.
    Device device = Device::defaultSource;
    SoundStreamFormat format;
    int framesPerBlock = 0;
    int captures = 0;
    bool streamAlive = false;

    std::optional<SoundStreamFormat> defaultSourceFormat() override { return source; }
    bool hasDefaultSinkMonitor() override { return monitor; }
    bool isDefaultSourceRunning() override { return source && sourceRunning; }

    std::unique_ptr<SoundCaptureStream> capture(Device d, SoundStreamFormat f, int frames,
                                                Callbacks callbacks) override {
        if (refuseCapture)
            throw SoundServerError("Connection refused");
        device = d;
        format = f;
        framesPerBlock = frames;
        ++captures;
        m_callbacks = std::move(callbacks);
        return std::make_unique<Stream>(this);
    }

    /// Delivers interleaved frames in the captured format, if a stream runs.
    void deliver(const std::vector<float>& interleaved) {
        if (streamAlive && m_callbacks.onFrames)
            m_callbacks.onFrames(interleaved.data(), int(interleaved.size()) / format.channelCount);
    }
    void fail() {
        if (streamAlive && m_callbacks.onFailure)
            m_callbacks.onFailure();
    }

private:
    struct Stream : SoundCaptureStream {
        explicit Stream(FakeSoundServer* s) : server(s) { server->streamAlive = true; }
        ~Stream() override { server->streamAlive = false; }
        FakeSoundServer* server;
    };
    Callbacks m_callbacks;
};

} // namespace talvo
