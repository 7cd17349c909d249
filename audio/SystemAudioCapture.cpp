/*
 * Captures the default output's monitor and writes it to a file created by the first block. The
 * awaitable start() and stop() push their blocking halves onto pool threads. In between, the
 * stream's callbacks drive handle() and streamFailed(), which share the path, the file and the
 * closed flag with those halves.
 */
#include "audio/SystemAudioCapture.h"

#include "audio/AudioError.h"
#include "model/PoolWork.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace talvo {

namespace {

// Counts running streams across all instances; atomic because starting and stopping happen on pool
// threads.
std::atomic<int> g_running{0};

} // namespace

SystemAudioCapture::SystemAudioCapture(std::shared_ptr<SoundServer> server) : m_server(std::move(server)) {}

SystemAudioCapture::~SystemAudioCapture() {
    stopBlocking();
}

bool SystemAudioCapture::isAnyRunning() {
    return g_running.load() > 0;
}

QCoro::Task<> SystemAudioCapture::start(QString filePath) {
    return onPool<void>([this, filePath] { startBlocking(filePath); });
}

QCoro::Task<> SystemAudioCapture::stop() {
    if (!m_stream && !m_file)
        co_return;
    co_await QtConcurrent::run([this] { stopBlocking(); });
}

void SystemAudioCapture::startBlocking(const QString& filePath) {
    // A second start while a stream exists changes nothing, and the first path stays in use.
    if (m_stream)
        return;
    m_path = filePath;
    m_fileClosed = false;
    if (!m_server->hasDefaultSinkMonitor())
        throw AudioError::noDisplay();
    // The block is sized and the path and flag are set before capture(), since the callbacks use
    // them once the stream delivers.
    m_block = AudioBlock({sampleRate, channelCount}, blockFrames);
    SoundServer::Callbacks callbacks;
    callbacks.onFrames = [this](const float* samples, int frames) { handle(samples, frames); };
    callbacks.onFailure = [this] { streamFailed(); };
    m_stream = m_server->capture(SoundServer::Device::defaultSinkMonitor, {sampleRate, channelCount},
                                 blockFrames, std::move(callbacks));
    // Reached only when capture() did not throw, so each increment has a stream whose removal
    // takes it back.
    ++g_running;
}

void SystemAudioCapture::stopBlocking() {
    if (m_stream) {
        m_stream.reset(); // joins the capture thread
        --g_running;
    }
    if (m_file) {
        m_file->finish();
        m_file.reset();
    }
}

void SystemAudioCapture::handle(const float* interleaved, int frames) {
    // With an empty path the stream runs but nothing is recorded.
    if (m_path.isEmpty() || m_fileClosed)
        return;
    AudioBlock& block = m_block;
    block.assignInterleaved(interleaved, std::size_t(frames));
    if (!m_file) {
        try {
            m_file = std::make_unique<RecordingFile>(m_path, block.sampleRate, block.channelCount());
        } catch (const AudioFileError&) {
            return; // this block is lost; the next one tries again
        }
    }
    m_file->write(block); // a failed write is left out
}

void SystemAudioCapture::streamFailed() {
    // The file object and the stream are kept for stopBlocking(), so isAnyRunning() stays true
    // until then. Finishing the file again there just returns the stored result.
    m_fileClosed = true;
    if (m_file)
        m_file->finish();
}

} // namespace talvo
