#pragma once

// A loaded model and tokenizer that transcribe 16 kHz mono audio with the decoding layer: the audio is
// chunked by voice activity, every chunk decoded in 30 s windows that follow the timestamps.
//
//   auto pipe = whisper::Transcriber::load(modelFolder, tokenizerFolder);
//   for (const auto& result : pipe->transcribe(samples, options)) ...
//
// transcribe() may run on several threads at once; progress() is that of the latest call to report.

#include "whisper/Decoding.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace whisper {

class Model;
class DecoderSession;
struct AudioFeatures;
struct Options;

// The text, language and segments of one chunk of audio.
struct TranscriptionResult {
    std::string text;
    std::string language;
    std::vector<Segment> segments;
    std::vector<WindowResult> windows; // how each window was decoded
};

// The model's decoder as a LogitSource over one window's audio.
class ModelLogits : public LogitSource {
public:
    ModelLogits(std::shared_ptr<const Model> model, const AudioFeatures& audio);
    ~ModelLogits() override;
    std::span<const float> step(std::span<const int> tokens) override;
    int position() const override;
    void rewind(int position) override;
    int capacity() const override;

private:
    std::unique_ptr<DecoderSession> session_;
    int capacity_;
};

class Transcriber {
public:
    static std::shared_ptr<Transcriber> load(const std::filesystem::path& modelFolder,
                                             const std::filesystem::path& tokenizerFolder);
    static std::shared_ptr<Transcriber> load(const std::filesystem::path& modelFolder,
                                             const std::filesystem::path& tokenizerFolder,
                                             const Options& options);
    Transcriber(std::shared_ptr<const Model> model, std::shared_ptr<const Tokenizer> tokenizer);

    std::vector<TranscriptionResult> transcribe(std::span<const float> samples,
                                                const DecodingOptions& options) const;
    // Completed fraction, 0 to 1, of the audio of the running (or last) transcription.
    double progress() const { return progress_.load(std::memory_order_relaxed); }

    const Model& model() const { return *model_; }
    const Tokenizer& tokenizer() const { return *tokenizer_; }
    const SpecialTokens& specials() const { return specials_; }

private:
    TranscriptionResult transcribeChunk(std::span<const float> chunk, double chunkStart, double total,
                                        WindowDecoder& decoder, const DecodingOptions& options) const;

    std::shared_ptr<const Model> model_;
    std::shared_ptr<const Tokenizer> tokenizer_;
    SpecialTokens specials_;
    mutable std::atomic<double> progress_{0};
};

} // namespace whisper
