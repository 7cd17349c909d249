/*
 * Adapts the Whisper library's transcriber to the pipeline interface. Samples go to it unchanged,
 * while a file is first read block by block, converted and gathered into one array, then
 * transcribed in a single call. Both factory functions end in the same wrapper, which shares
 * ownership of the transcriber.
 */
#include "speech/WhisperPipeline.h"

#include "audio/AudioFileReader.h"
#include "audio/BufferConverter.h"

namespace talvo {

namespace {

// The pipeline over the Whisper library's transcriber: files are decoded and converted to 16 kHz mono
// here, samples go straight through.
class WhisperLibraryPipeline : public WhisperPipeline {
public:
    explicit WhisperLibraryPipeline(std::shared_ptr<whisper::Transcriber> transcriber)
        : m_transcriber(std::move(transcriber)) {}

    std::vector<whisper::TranscriptionResult> transcribe(std::span<const float> samples,
                                                         const whisper::DecodingOptions& options) override {
        return m_transcriber->transcribe(samples, options);
    }

    std::vector<whisper::TranscriptionResult>
    transcribeFile(const QString& path, const whisper::DecodingOptions& options) override {
        AudioFileReader reader(path);
        const AudioFormat mono16k{double(whisper::sampleRate), 1};
        BufferConverter converter(reader.format(), mono16k);
        std::vector<float> samples;
        // The whole converted file is in memory before transcription begins: at 16,000 four-byte
        // floats a second, an hour takes about 230 MB.
        while (auto block = reader.read(1 << 16)) {
            auto converted = converter.convert(std::move(*block));
            // A block that converts to nothing adds nothing; the channel count is tested before
            // channels[0] is touched.
            if (converted && converted->channelCount() > 0)
                samples.insert(samples.end(), converted->channels[0].begin(), converted->channels[0].end());
        }
        return m_transcriber->transcribe(samples, options);
    }

    // While transcribeFile is still reading, its audio has not reached the transcriber, so this
    // value does not reflect that file yet.
    double progress() const override { return m_transcriber->progress(); }

private:
    std::shared_ptr<whisper::Transcriber> m_transcriber;
};

} // namespace

std::shared_ptr<WhisperPipeline> WhisperPipeline::load(const QString& modelFolder,
                                                       const QString& tokenizerFolder) {
    return over(whisper::Transcriber::load(modelFolder.toStdString(), tokenizerFolder.toStdString()));
}

std::shared_ptr<WhisperPipeline> WhisperPipeline::over(std::shared_ptr<whisper::Transcriber> transcriber) {
    return std::make_shared<WhisperLibraryPipeline>(std::move(transcriber));
}

} // namespace talvo
