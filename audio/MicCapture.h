#pragma once

// Records the default audio input. Every block of 2048 frames is handed to the owner as it arrives,
// with its level for the meters, and can at the same time be written to an AAC file.
//
// Threads and locks: start() and stop() are called on the main thread. Blocks arrive on the capture
// thread (the sound stream's own thread), which calls onBuffer and onLevel; their owners hop to the main
// thread themselves before changing observable state. The capture thread hands each block to the file
// while holding the file lock (a copy into the file's queue; the file's own thread encodes it), and
// releases the lock before calling onBuffer and onLevel, so a consumer's own locks (a router's, a clip's)
// are never taken inside it. stop() first ends the stream (no block arrives after it returns), then
// finishes the file under the same lock, so every block handed over is written, the file is finished
// exactly once and nothing is written to a closed file. When the stream fails on its own (the sound
// server went away), the capture thread finishes the file at once, so what was recorded stays valid.
//
// Consumers on the capture thread keep their work short: the sound server holds the next blocks only
// for a while. A consumer that writes the blocks to a file of its own (a dictation clip) does so through
// a RecordingFile, which only copies the block; one that keeps a block copies it (AudioBlock is a value).

#include "audio/AudioBlock.h"
#include "audio/RecordingFile.h"
#include "platform/SoundServer.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace talvo {

class MicCapture {
public:
    static constexpr int blockFrames = 2048;

    explicit MicCapture(std::shared_ptr<SoundServer> server);
    ~MicCapture(); ///< stops
    MicCapture(const MicCapture&) = delete;
    MicCapture& operator=(const MicCapture&) = delete;

    /// Receives every captured block on the capture thread; the block is only valid during the call (copy
    /// it to keep it). Set before start().
    std::function<void(const AudioBlock&)> onBuffer;
    /// Receives the level of every captured block on the capture thread. Set before start().
    std::function<void(float)> onLevel;

    /// Starts capturing; with a path, also records an AAC file there at the input's rate and at most two of
    /// its channels. Throws AudioError::noMicrophone before creating anything when there is no input,
    /// AudioFileError when the file cannot be created, SoundServerError when the stream cannot start (the
    /// file is then removed again). A capture is started once. Blocks for the sound server's answer (a
    /// local socket, a few milliseconds; at most a few seconds when the server hangs).
    void start(const QString& filePath = {});

    /// The format of the blocks, once started: the input's channels at a rate the AAC encoder takes.
    AudioFormat format() const { return m_block.format(); }

    /// Stops capturing and finishes the file. Never fails; harmless when not started or already stopped.
    void stop();

    /// The 0-to-1 meter level of a block: linear in decibels from -55 dBFS (0) to -5 dBFS (1), measured
    /// on the first channel only.
    static float level(const AudioBlock& block);

    /// The first `channelCount` channels of a block with more channels.
    static AudioBlock fitChannels(const AudioBlock& block, int channelCount);

private:
    void handle(const float* interleaved, int frames);
    void streamFailed();

    std::shared_ptr<SoundServer> m_server;
    std::unique_ptr<SoundCaptureStream> m_stream;
    std::mutex m_fileLock; // guards m_file between the capture thread and stop()
    std::unique_ptr<RecordingFile> m_file;
    int m_fileChannels = 0;
    AudioBlock m_block; // reused for every block: the capture thread does not allocate
};

} // namespace talvo
