/*
 * Sound travels from the readers through each track's converter into one interleaved block, then
 * into a ring queue that the output thread empties. Two counters that only grow, m_written and
 * m_read, join the threads: their difference is the fill level and their remainder by queueFrames
 * the ring slot, so the samples need no lock. The constructor mixes ahead before it starts the
 * mixer thread, and the destructor joins that thread. Silence handed out when the queue runs short
 * is noted as gaps, which position() and ended() take off the played frames to get mix time.
 */
#include "recordings/PlaybackMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace talvo {

namespace {

// Enough for the output's first requests, so sound starts without waiting for the mixer thread.
constexpr int firstFrames = 4 * PlaybackMix::blockFrames;
constexpr std::size_t readFrames = 2048;

} // namespace

double sourceDuration(AudioFileReader& reader) {
    const double declared = reader.declaredDuration();
    if (declared > 0)
        return declared;
    // Without a positive declared length the whole file is decoded and counted: 96000 frames at
    // 48000 Hz make 2 seconds.
    std::size_t frames = 0;
    while (auto block = reader.read(1 << 16))
        frames += block->frameLength();
    reader.seek(0);
    return double(frames) / reader.format().sampleRate;
}

PlaybackMix::PlaybackMix(std::vector<Source> sources, double from,
                         std::function<void(std::chrono::nanoseconds)> blockTimed)
    : m_from(std::isfinite(from) ? std::max(from, 0.0) : 0.0), m_blockTimed(std::move(blockTimed)),
      m_block(std::size_t(blockFrames) * channelCount), m_queue(std::size_t(queueFrames) * channelCount) {
    const AudioFormat output{sampleRate, channelCount};
    for (const Source& source : sources) {
        Track track;
        track.reader = source.reader;
        track.done = !source.reader || m_from >= source.duration;
        // A track that is done from the start gets no converter; mixBlock() skips it, so mixInto()
        // never meets the null pointer.
        if (!track.done) {
            const AudioFormat native = source.reader->format();
            track.converter = std::make_unique<BufferConverter>(native, output);
            // The seek counts in the file's own frames: 1.5 s into a 44100 Hz file is frame 66150.
            // If it answers false, the track stays out of the mix.
            track.done = !source.reader->seek(std::int64_t(std::llround(m_from * native.sampleRate)));
        }
        m_tracks.push_back(std::move(track));
    }
    while (m_written.load() < firstFrames && !m_finished.load())
        m_finished = !mixBlock();
    // Sources that ended within the first 4096 frames, about 85 ms, need no thread. Otherwise it
    // starts last, as run() uses the tracks and the queue without a lock.
    if (!m_finished)
        m_thread = std::thread([this] { run(); });
}

PlaybackMix::~PlaybackMix() {
    {
        std::lock_guard lock(m_wakeLock);
        // Set under the lock, so the mixer cannot find it false and then begin its wait after the
        // notification has gone by.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void PlaybackMix::run() {
    while (!m_stop.load()) {
        // Mixes only when a whole block fits, at 7168 waiting frames or fewer, so frames not yet
        // read are never overwritten.
        if (m_written.load() - m_read.load() <= queueFrames - blockFrames) {
            if (!mixBlock()) {
                m_finished = true;
                return;
            }
            continue;
        }
        // The output wakes us as it takes frames; the timeout only bounds a missed wake-up.
        std::unique_lock lock(m_wakeLock);
        m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] {
            return m_stop.load() || m_written.load() - m_read.load() <= queueFrames - blockFrames;
        });
    }
}

// Mixes the next block into the queue; false once every track has ended.
bool PlaybackMix::mixBlock() {
    const auto started = std::chrono::steady_clock::now();
    std::fill(m_block.begin(), m_block.end(), 0.0f);
    int frames = 0;
    for (Track& track : m_tracks) {
        if (!track.done)
            frames = std::max(frames, mixInto(track, m_block.data(), blockFrames));
    }
    // A track that ends exactly on a block boundary is found done only by the next call, which
    // then has nothing to queue.
    if (frames > 0) {
        const std::int64_t at = m_written.load();
        for (int i = 0; i < frames; ++i) {
            // Positions wrap one frame at a time: in a block written at 8000, frame 192 lands in
            // slot 0.
            const std::size_t slot = std::size_t((at + i) % queueFrames) * channelCount;
            std::memcpy(&m_queue[slot], &m_block[std::size_t(i) * channelCount], sizeof(float) * channelCount);
        }
        // Stored after the copy, so the output never sees a count that includes frames still being
        // written.
        m_written.store(at + frames);
    }
    if (m_blockTimed)
        m_blockTimed(std::chrono::steady_clock::now() - started);
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track& t) { return !t.done; });
}

// Adds up to `frames` frames of the track to `out`; answers how many it had before it ended.
int PlaybackMix::mixInto(Track& track, float* out, int frames) {
    int mixed = 0;
    while (mixed < frames && !track.done) {
        // Also true at the start and after a conversion that gave nothing; both just read on.
        if (track.pendingAt >= track.pending.frameLength()) {
            std::optional<AudioBlock> block;
            try {
                block = track.reader->read(readFrames);
            } catch (const std::exception&) {
                block.reset(); // damage ends the track, as the end of its audio does
            }
            if (!block) {
                track.done = true;
                break;
            }
            std::optional<AudioBlock> converted = track.converter->convert(std::move(*block));
            track.pendingAt = 0;
            track.pending = converted ? std::move(*converted) : AudioBlock();
            continue;
        }
        // What does not fit stays pending: 2229 converted frames fill two blocks of 1024 and leave
        // 181 for the third.
        const int take = int(std::min<std::size_t>(std::size_t(frames - mixed),
                                                    track.pending.frameLength() - track.pendingAt));
        for (int c = 0; c < channelCount; ++c) {
            const float* from = track.pending.channels[std::size_t(c)].data() + track.pendingAt;
            for (int i = 0; i < take; ++i)
                out[std::size_t(mixed + i) * channelCount + std::size_t(c)] += from[i];
        }
        track.pendingAt += std::size_t(take);
        mixed += take;
    }
    return mixed;
}

void PlaybackMix::fill(float* interleaved, int frames) {
    const std::int64_t from = m_read.load();
    // With 512 frames asked for and 200 waiting, 200 are copied and 312 become silence.
    const int take = int(std::min<std::int64_t>(frames, m_written.load() - from));
    for (int i = 0; i < take; ++i) {
        const std::size_t slot = std::size_t((from + i) % queueFrames) * channelCount;
        std::memcpy(interleaved + std::size_t(i) * channelCount, &m_queue[slot], sizeof(float) * channelCount);
    }
    std::memset(interleaved + std::size_t(take) * channelCount, 0,
                sizeof(float) * std::size_t(frames - take) * channelCount);
    // Frees the slots for the mixer, so it must follow the copy.
    m_read.store(from + take);
    m_wake.notify_one();

    std::lock_guard lock(m_outputLock);
    if (take < frames) {
        const std::int64_t at = m_handedOut + take;
        // The last gap ends where this one begins only if no real frames came between, so a long
        // dry spell stays one entry.
        if (!m_gaps.empty() && m_gaps.back().at + m_gaps.back().length == at)
            m_gaps.back().length += frames - take;
        else
            m_gaps.push_back({at, frames - take});
    }
    m_handedOut += frames;
    m_mixedOut += take;
}

// The frames of the mix the output has played: what it played, less the silence in between.
std::int64_t PlaybackMix::timelineFrames(std::int64_t playedFrames) const {
    std::lock_guard lock(m_outputLock);
    std::int64_t silence = 0;
    for (const Gap& gap : m_gaps) {
        if (gap.at >= playedFrames)
            break;
        // A gap still playing counts only as far as it has been heard: with 312 silent frames at
        // 200, 300 played frames give 200 of the mix, and 600 give 288.
        silence += std::min(gap.length, playedFrames - gap.at);
    }
    return std::clamp<std::int64_t>(playedFrames - silence, 0, m_mixedOut);
}

double PlaybackMix::position(std::int64_t playedFrames) const {
    return m_from + double(timelineFrames(playedFrames)) / sampleRate;
}

bool PlaybackMix::ended(std::int64_t playedFrames) const {
    // m_finished is read first: it is set after the last block is queued, so m_written is final
    // once it is true. An emptied queue is not enough, since the output may still hold frames it
    // has not played.
    return m_finished.load() && m_read.load() == m_written.load() &&
           timelineFrames(playedFrames) >= m_written.load();
}

} // namespace talvo
