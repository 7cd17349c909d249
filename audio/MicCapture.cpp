#include "audio/MicCapture.h"

#include "audio/AudioError.h"

#include <QFile>

#include <cmath>

namespace talvo {

namespace {

// The AAC encoder takes only some rates; any other input is captured at 48 kHz, converted by the server.
SoundStreamFormat captureFormat(SoundStreamFormat input) {
    if (!aacSupportsSampleRate(input.sampleRate))
        input.sampleRate = 48000;
    return input;
}

} // namespace

MicCapture::MicCapture(std::shared_ptr<SoundServer> server) : m_server(std::move(server)) {}

MicCapture::~MicCapture() {
    stop();
}

void MicCapture::start(const QString& filePath) {
    const auto input = m_server->defaultSourceFormat();
    if (!input || !(input->sampleRate > 0) || input->channelCount <= 0)
        throw AudioError::noMicrophone();
    const SoundStreamFormat format = captureFormat(*input);

    if (!filePath.isEmpty()) {
        auto file = std::make_unique<RecordingFile>(filePath, format.sampleRate, format.channelCount);
        std::lock_guard lock(m_fileLock);
        m_file = std::move(file);
    }
    m_fileChannels = m_file ? m_file->settings().channelCount : format.channelCount;
    m_block = AudioBlock({format.sampleRate, format.channelCount}, blockFrames);

    SoundServer::Callbacks callbacks;
    callbacks.onFrames = [this](const float* samples, int frames) { handle(samples, frames); };
    callbacks.onFailure = [this] { streamFailed(); };
    try {
        m_stream = m_server->capture(SoundServer::Device::defaultSource, format, blockFrames, callbacks);
    } catch (...) {
        // A file that never got audio is not a recording: take it away again.
        std::lock_guard lock(m_fileLock);
        if (m_file) {
            m_file.reset();
            QFile::remove(filePath);
        }
        throw;
    }
}

void MicCapture::stop() {
    m_stream.reset(); // joins the capture thread: no block arrives after this
    std::lock_guard lock(m_fileLock);
    if (m_file) {
        m_file->finish();
        m_file.reset();
    }
}

void MicCapture::handle(const float* interleaved, int frames) {
    AudioBlock& block = m_block;
    const int channels = block.channelCount();
    block.assignInterleaved(interleaved, std::size_t(frames));
    {
        std::lock_guard lock(m_fileLock);
        if (m_file) {
            // A block that cannot be written is left out of the file; it is still delivered and metered.
            if (channels == m_fileChannels)
                m_file->write(block);
            else
                m_file->write(fitChannels(block, m_fileChannels));
        }
    }
    if (onBuffer)
        onBuffer(block);
    if (onLevel)
        onLevel(level(block));
}

void MicCapture::streamFailed() {
    std::lock_guard lock(m_fileLock);
    if (m_file)
        m_file->finish();
}

float MicCapture::level(const AudioBlock& block) {
    const std::size_t frames = block.frameLength();
    if (block.channels.empty() || frames == 0)
        return 0;
    float sum = 0;
    for (float s : block.channels.front())
        sum += s * s;
    const float rms = std::sqrt(sum / float(frames));
    const float level = std::min((20.0f * std::log10(std::max(rms, 0.00001f)) + 55.0f) / 50.0f, 1.0f);
    return level >= 0 ? level : 0; // also turns a NaN into 0
}

AudioBlock MicCapture::fitChannels(const AudioBlock& block, int channelCount) {
    AudioBlock fitted;
    fitted.sampleRate = block.sampleRate;
    const int n = std::min(channelCount, block.channelCount());
    fitted.channels.assign(block.channels.begin(), block.channels.begin() + n);
    fitted.channels.resize(std::size_t(std::max(channelCount, 0)), std::vector<float>(block.frameLength()));
    return fitted;
}

} // namespace talvo
