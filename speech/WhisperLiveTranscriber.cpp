/*
 * Gathers converted microphone blocks in one growing buffer and hands a copy to the engine when
 * the dictation finishes. start() sets up the converter that append() needs, then waits for the
 * model. The lock covers only short reads and writes of the shared fields; conversion and
 * transcription run outside it.
 */
#include "speech/WhisperLiveTranscriber.h"

#include "audio/BufferConverter.h"
#include "speech/SpeechError.h"
#include "speech/WhisperEngine.h"

namespace talvo {

namespace {
const AudioFormat engineFormat{16000, 1};
}

WhisperLiveTranscriber::WhisperLiveTranscriber(std::optional<QString> language, WhisperEngine& engine)
    : m_language(std::move(language)), m_engine(engine) {}

WhisperLiveTranscriber::~WhisperLiveTranscriber() = default;

QCoro::Task<> WhisperLiveTranscriber::start(AudioFormat format, PartialHandler) {
    auto converter = std::make_shared<BufferConverter>(format, engineFormat);
    // Audio already in the engine's format passes even if the converter reports nothing to
    // convert.
    if (format.sampleRate <= 0 || format.channelCount <= 0 ||
        (format != engineFormat && !converter->converts()))
        throw SpeechError::unavailable();
    {
        // Published under the lock: append() runs on the capture thread.
        std::lock_guard guard(m_lock);
        // Set before the model load, so that blocks arriving during the wait are already
        // collected.
        m_converter = std::move(converter);
    }
    m_loading = true;
    try {
        co_await m_engine.ensureLoaded();
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
}

void WhisperLiveTranscriber::append(const AudioBlock& block) {
    // This local copy keeps the converter alive outside the lock, even if start() replaces the
    // member meanwhile.
    std::shared_ptr<BufferConverter> converter;
    {
        std::lock_guard guard(m_lock);
        converter = m_converter;
    }
    if (!converter)
        return;
    // append() never runs twice at once, so the converter is used by one thread at a time.
    auto converted = converter->convert(block);
    if (!converted || converted->channelCount() == 0 || converted->frameLength() == 0)
        return;
    std::lock_guard guard(m_lock);
    const auto& channel = converted->channels.front();
    m_samples.insert(m_samples.end(), channel.begin(), channel.end());
}

QCoro::Task<QString> WhisperLiveTranscriber::finish() {
    std::vector<float> samples;
    {
        std::lock_guard guard(m_lock);
        // Copied, not moved: the buffer keeps its audio, and blocks appended from here on are not
        // part of this transcription.
        samples = m_samples;
    }
    // At 16,000 samples a second, 5,333 samples give the empty text and 5,334 (0.333 s) go to the
    // engine.
    if (samples.size() < minimumSamples)
        co_return QString();
    try {
        const auto result = co_await m_engine.transcribeSamples(std::move(samples), m_language);
        {
            std::lock_guard guard(m_lock);
            // Stored before the text is returned, so a caller resuming from finish() can already
            // read it; a failed transcription leaves the former value.
            m_detectedLanguage = result.language;
        }
        co_return result.text;
    } catch (const std::exception&) {
        co_return QString(); // nothing recognised; the dictation shows no error
    }
}

void WhisperLiveTranscriber::cancel() {
    // Only the buffer is emptied. A transcription already started has its own copy and goes on,
    // and the converter stays, so later blocks are collected again.
    std::lock_guard guard(m_lock);
    m_samples.clear();
}

std::optional<QString> WhisperLiveTranscriber::detectedLanguage() const {
    std::lock_guard guard(m_lock);
    return m_detectedLanguage;
}

} // namespace talvo
