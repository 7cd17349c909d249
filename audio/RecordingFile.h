#pragma once

// An AAC recording file fed from a capture thread. write() only copies the block into a queue; a thread
// of the file's own encodes and writes it, so the capture thread never waits on the encoder or the disk
// and a slow moment there cannot make the sound server drop audio.
//
// write() and finish() may be called from any thread, but not concurrently with the destructor.

#include "audio/AacFileWriter.h"
#include "audio/AudioBlock.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace talvo {

class RecordingFile {
public:
    /// How many blocks may wait for the encoder (about 3 s at 48 kHz); later ones are left out.
    static constexpr std::size_t maxQueued = 64;

    /// What the file's thread hands the blocks to: the AAC writer, or a stand-in.
    class Encoder {
    public:
        virtual ~Encoder() = default;
        /// False when the block did not go into the file.
        virtual bool write(const AudioBlock& block) = 0;
        /// False when the file could not be completed.
        virtual bool finish() = 0;
    };

    /// Creates the file (on the calling thread) as AacFileWriter does; throws AudioFileError.
    RecordingFile(const QString& path, double sampleRate, int channelCount);
    /// The same with the encoder settings chosen by the caller (a bit rate of its own).
    RecordingFile(const QString& path, AacFileSettings settings);
    /// Over an encoder of the caller's, which takes blocks of `settings`.
    RecordingFile(std::unique_ptr<Encoder> encoder, AacFileSettings settings);
    ~RecordingFile(); ///< finishes
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    AacFileSettings settings() const { return m_settings; }

    /// Queues a copy of the block, which must have the file's channel count and rate. False when it is
    /// left out: it does not fit, the queue is full, or the file is finished.
    bool write(const AudioBlock& block);

    /// Writes what is queued, completes the file and returns once it is complete. Idempotent; false
    /// when completing failed.
    bool finish();

    /// How many blocks the encoder has taken into the file so far (queued ones not yet).
    std::size_t writtenBlocks() const;

private:
    void run();

    AacFileSettings m_settings;
    std::unique_ptr<Encoder> m_writer; // the encoder thread's alone until it ends
    mutable std::mutex m_lock;
    std::mutex m_joinLock; // one finish() joins the encoder thread, a concurrent one waits for it
    std::condition_variable m_wake;
    std::deque<AudioBlock> m_queue;
    std::vector<AudioBlock> m_spare; // encoded blocks kept for reuse, so write() does not allocate
    bool m_closing = false;
    bool m_finished = false;
    bool m_ok = true;
    std::size_t m_written = 0;
    std::thread m_thread;
};

} // namespace talvo
