#pragma once

// Records what the computer plays (the other side of a call, a video) to an AAC file while a meeting is
// recorded: the default output's monitor, at 48 kHz stereo. The file is created when the first block
// arrives, in that block's format.
//
// A monitor hears everything the output plays, this program's own sounds included; so while any system
// audio capture runs (isAnyRunning()), the program plays no sounds of its own.
//
// Threads: start() and stop() are awaited on the main thread; the blocking talk with the sound server
// runs on a worker thread meanwhile. Blocks arrive on the stream's capture thread, the only thread that
// creates the file and hands it blocks while the stream runs (the file's own thread encodes them). stop()
// ends the stream first (joining that thread) and only then finishes the file, so no lock is needed. When the
// stream fails on its own, the capture thread finishes the file at once, so the audio written so far stays a
// valid file; the owner's later stop() completes the shutdown.

#include "audio/AudioBlock.h"
#include "audio/RecordingFile.h"
#include "platform/SoundServer.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace talvo {

class SystemAudioCapture {
public:
    static constexpr double sampleRate = 48000;
    static constexpr int channelCount = 2;
    static constexpr int blockFrames = 2048;

    explicit SystemAudioCapture(std::shared_ptr<SoundServer> server);
    ~SystemAudioCapture(); ///< stops (blocking)
    SystemAudioCapture(const SystemAudioCapture&) = delete;
    SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

    /// Starts capturing into `filePath`; returns once the stream runs. Throws AudioError::noDisplay when
    /// the sound server has no output to capture, SoundServerError when it cannot be reached or refuses.
    /// A failed start leaves no stream and no file. Keep the capture alive until start() has returned.
    QCoro::Task<> start(QString filePath);

    /// Returns once the stream has stopped and the file is finished. Never fails; a second call returns
    /// at once.
    QCoro::Task<> stop();

    /// Whether any system audio capture of this process is running.
    static bool isAnyRunning();

    // The blocking halves of start() and stop(), for callers already off the main thread.
    void startBlocking(const QString& filePath);
    void stopBlocking();

private:
    void handle(const float* interleaved, int frames);
    void streamFailed();

    std::shared_ptr<SoundServer> m_server;
    std::unique_ptr<SoundCaptureStream> m_stream;
    QString m_path;                        // written before the stream exists, only read afterwards
    std::unique_ptr<RecordingFile> m_file; // capture thread only while the stream runs
    bool m_fileClosed = false;             // the stream failed: no file is created any more
    AudioBlock m_block;
};

} // namespace talvo
