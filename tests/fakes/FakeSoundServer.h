#pragma once

// A sound server whose input format the test chooses and whose capture streams the test drives:
// deliver() hands a block to a capture as the capture thread would, fail() ends a stream as a lost server
// does. A microphone and a system-audio stream can run at once; each device has its own. A playback
// stream plays only when the test pulls frames from it with pull(), which also counts them as played.
// Delivering
// from a thread of the test's own is safe: a stream's destructor waits for a delivery in progress, and
// nothing is delivered to a stream once it is gone, as with a real server.

#include "platform/SoundServer.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace talvo {

class FakeSoundServer : public SoundServer {
public:
    std::optional<SoundStreamFormat> source = SoundStreamFormat{48000, 1};
    bool monitor = true;
    bool sourceRunning = false;
    bool refuseCapture = false;
    /// The programs recording from the input, as the test says; a real server would list this one too.
    std::vector<RecordingProgram> recorders;
    /// Called on the querying thread as a query of the input's state or its programs begins; a test
    /// holds a query there to stand inside it.
    std::function<void()> beforeQuery;

    // What the last capture() asked for.
    Device device = Device::defaultSource;
    SoundStreamFormat format;
    int framesPerBlock = 0;
    int captures = 0;
    bool streamAlive = false; ///< whether the stream of the last capture() runs

    /// Called on the calling thread as a capture begins and as a stream ends, before either takes
    /// effect: a test holds a start or a stop there (with a semaphore) to stand inside its wait.
    std::function<void(Device)> beforeCapture;
    std::function<void(Device)> beforeStreamEnds;

    std::optional<SoundStreamFormat> defaultSourceFormat() override { return source; }
    bool hasDefaultSinkMonitor() override { return monitor; }
    bool isDefaultSourceRunning() override {
        if (beforeQuery)
            beforeQuery();
        std::lock_guard lock(m_lock);
        return source && sourceRunning;
    }
    std::vector<RecordingProgram> recordingPrograms() override {
        if (beforeQuery)
            beforeQuery();
        std::lock_guard lock(m_lock);
        return recorders;
    }
    /// Changes what the input's queries answer, safely against a query running on another thread.
    void setInput(bool running, std::vector<RecordingProgram> programs = {}) {
        std::lock_guard lock(m_lock);
        sourceRunning = running;
        recorders = std::move(programs);
    }

    std::unique_ptr<SoundCaptureStream> capture(Device d, SoundStreamFormat f, int frames,
                                                Callbacks callbacks) override {
        if (beforeCapture)
            beforeCapture(d);
        if (refuseCapture)
            throw SoundServerError("Connection refused");
        std::lock_guard lock(m_lock);
        device = d;
        format = f;
        framesPerBlock = frames;
        ++captures;
        m_streams[d] = Live{std::move(callbacks), f, ++m_generation};
        streamAlive = true;
        return std::make_unique<Stream>(this, d, m_generation);
    }

    /// Delivers interleaved frames in the format of the last capture, if its stream runs.
    void deliver(const std::vector<float>& interleaved) { deliver(device, interleaved); }
    /// Delivers interleaved frames to the stream of `to`, in its format, if it runs. False when none runs.
    bool deliver(Device to, const std::vector<float>& interleaved) {
        std::lock_guard lock(m_lock);
        const auto it = m_streams.find(to);
        if (it == m_streams.end() || !it->second.callbacks.onFrames)
            return false;
        it->second.callbacks.onFrames(interleaved.data(),
                                      int(interleaved.size()) / it->second.format.channelCount);
        return true;
    }
    void fail() { fail(device); }
    void fail(Device which) {
        std::lock_guard lock(m_lock);
        if (const auto it = m_streams.find(which); it != m_streams.end() && it->second.callbacks.onFailure)
            it->second.callbacks.onFailure();
    }
    bool isCapturing(Device which) {
        std::lock_guard lock(m_lock);
        return m_streams.count(which) > 0;
    }
    /// The format the stream of `which` runs in, when it runs.
    std::optional<SoundStreamFormat> formatOf(Device which) {
        std::lock_guard lock(m_lock);
        const auto it = m_streams.find(which);
        return it == m_streams.end() ? std::nullopt : std::optional(it->second.format);
    }

    // Playback: what the last play() asked for and what the test pulled from its stream.
    bool refusePlayback = false;
    /// Called on the calling thread as play() begins: a test holds an open there to stand inside it.
    std::function<void()> beforePlay;
    int playbacks = 0;
    SoundStreamFormat playbackFormat;
    int playbackLatency = 0;
    bool playbackAlive = false;
    std::vector<float> played; ///< every frame pulled from any playback stream, interleaved

    /// Has the running playback stream fill `frames` frames, as the output would ask for them, and counts
    /// them as played. False when no stream runs.
    bool pull(int frames) {
        std::lock_guard lock(m_lock);
        if (!m_playback || !m_playback->callbacks.onNeedFrames)
            return false;
        std::vector<float> block(std::size_t(frames) * std::size_t(playbackFormat.channelCount));
        m_playback->callbacks.onNeedFrames(block.data(), frames);
        played.insert(played.end(), block.begin(), block.end());
        m_playback->played += frames;
        return true;
    }
    /// Pulls `frames` frames in small blocks with a short pause after each, as a real output takes them,
    /// so that a player decoding on a thread of its own keeps up. False when no stream runs.
    bool pullPaced(int frames, int block = 256) {
        for (int done = 0; done < frames; done += block) {
            if (!pull(std::min(block, frames - done)))
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    /// Ends the running playback stream as a lost server does.
    void failPlayback() {
        std::lock_guard lock(m_lock);
        if (m_playback && m_playback->callbacks.onFailure)
            m_playback->callbacks.onFailure();
    }

    std::unique_ptr<SoundPlaybackStream> play(SoundStreamFormat f, int latencyFrames,
                                              PlaybackCallbacks callbacks) override {
        if (beforePlay)
            beforePlay();
        if (refusePlayback)
            throw SoundServerError("Connection refused");
        std::lock_guard lock(m_lock);
        ++playbacks;
        playbackFormat = f;
        playbackLatency = latencyFrames;
        auto stream = std::make_unique<Playback>(this, std::move(callbacks));
        m_playback = stream.get();
        playbackAlive = true;
        return stream;
    }

private:
    struct Playback : SoundPlaybackStream {
        Playback(FakeSoundServer* s, PlaybackCallbacks c) : server(s), callbacks(std::move(c)) {}
        ~Playback() override {
            std::lock_guard lock(server->m_lock);
            if (server->m_playback == this) {
                server->m_playback = nullptr;
                server->playbackAlive = false;
            }
        }
        std::int64_t playedFrames() override {
            std::lock_guard lock(server->m_lock);
            return played;
        }
        FakeSoundServer* server;
        PlaybackCallbacks callbacks;
        std::int64_t played = 0;
    };
    Playback* m_playback = nullptr;

    struct Live {
        Callbacks callbacks;
        SoundStreamFormat format;
        int generation = 0;
    };
    struct Stream : SoundCaptureStream {
        Stream(FakeSoundServer* s, Device d, int g) : server(s), device(d), generation(g) {}
        ~Stream() override {
            if (server->beforeStreamEnds)
                server->beforeStreamEnds(device);
            std::lock_guard lock(server->m_lock);
            const auto it = server->m_streams.find(device);
            if (it != server->m_streams.end() && it->second.generation == generation) {
                server->m_streams.erase(it);
                if (generation == server->m_generation)
                    server->streamAlive = false;
            }
        }
        FakeSoundServer* server;
        Device device;
        int generation;
    };
    std::mutex m_lock;
    std::map<Device, Live> m_streams;
    int m_generation = 0;
};

} // namespace talvo
