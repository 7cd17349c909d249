#pragma once

// One run of a recording's playback: its tracks decoded, converted to one output format and summed
// into a single stream of frames, so the tracks stay sample-aligned by construction. A track that has
// ended adds silence while a longer one plays on.
//
// Threads: the constructor seeks the tracks and mixes the first frames on the caller's thread, then a
// mixer thread of its own keeps a short queue filled; fill() takes frames from that queue on the
// output's thread; position() and ended() may be called from any thread. The destructor stops the
// mixer thread; the readers are the caller's again once it returns.

#include "audio/AudioFileReader.h"
#include "audio/BufferConverter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace talvo {

/// The length of `reader`'s audio in seconds, as a mix source takes it: what the container declares, else
/// counted by decoding the file (the reader is then back at its start).
double sourceDuration(AudioFileReader& reader);

class PlaybackMix {
public:
    static constexpr double sampleRate = 48000;
    static constexpr int channelCount = 2;
    static constexpr int blockFrames = 1024;
    static constexpr int queueFrames = 8192;

    struct Source {
        AudioFileReader* reader = nullptr; ///< borrowed; used by the mix alone while it lives
        double duration = 0;               ///< seconds
    };

    /// Starts each source at the smaller of `from` and its duration; `blockTimed` (optional) hears how
    /// long each block took to mix, on the thread that mixed it.
    PlaybackMix(std::vector<Source> sources, double from,
                std::function<void(std::chrono::nanoseconds)> blockTimed = {});
    ~PlaybackMix();
    PlaybackMix(const PlaybackMix&) = delete;
    PlaybackMix& operator=(const PlaybackMix&) = delete;

    /// Hands `frames` interleaved frames to the output. When the mixer is behind (or done) the rest is
    /// silence, which the position does not count.
    void fill(float* interleaved, int frames);

    /// The mix position in seconds once the output has played `playedFrames` of what fill() gave it.
    double position(std::int64_t playedFrames) const;
    /// Whether every source has ended and the output has played all of their sound.
    bool ended(std::int64_t playedFrames) const;

private:
    struct Track {
        AudioFileReader* reader = nullptr;
        std::unique_ptr<BufferConverter> converter;
        AudioBlock pending; ///< converted frames not yet mixed
        std::size_t pendingAt = 0;
        bool done = false;
    };

    bool mixBlock(); // false once every track has ended
    int mixInto(Track& track, float* out, int frames);
    void run();
    std::int64_t timelineFrames(std::int64_t playedFrames) const;

    std::vector<Track> m_tracks;
    double m_from = 0;
    std::function<void(std::chrono::nanoseconds)> m_blockTimed;
    std::vector<float> m_block;

    // The queue: one writer (the mixer), one reader (the output).
    std::vector<float> m_queue;
    std::atomic<std::int64_t> m_written{0};
    std::atomic<std::int64_t> m_read{0};
    std::atomic<bool> m_finished{false};

    // What the output was given: real frames and, in between, stretches of silence.
    struct Gap {
        std::int64_t at;
        std::int64_t length;
    };
    mutable std::mutex m_outputLock;
    std::int64_t m_handedOut = 0;
    std::int64_t m_mixedOut = 0;
    std::vector<Gap> m_gaps;

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace talvo
