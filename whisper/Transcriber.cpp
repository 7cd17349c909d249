/*
 * Turns audio samples into text: transcribe() picks the chunks, and transcribeChunk() walks each
 * one in windows of at most windowSamples. A window goes through logMel(), encode() and the
 * decoder, and the time its segments consume decides where the next one starts. Chunks are decoded
 * in order with one WindowDecoder made for the call, so progress_ is the only member a
 * transcription changes.
 */
#include "whisper/Whisper.h"

#include "whisper/Decoding.h"
#include "whisper/Model.h"
#include "whisper/VoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace whisper {

std::shared_ptr<Transcriber> Transcriber::load(const std::filesystem::path& modelFolder,
                                               const std::filesystem::path& tokenizerFolder,
                                               const Options& options) {
    auto model = Model::load(modelFolder, options);
    auto tokenizer = Tokenizer::load(tokenizerFolder);
    return std::make_shared<Transcriber>(std::move(model), std::move(tokenizer));
}

Transcriber::Transcriber(std::shared_ptr<const Model> model, std::shared_ptr<const Tokenizer> tokenizer)
    : model_(std::move(model)), tokenizer_(std::move(tokenizer)),
      specials_(
          std::make_unique<const SpecialTokens>(SpecialTokens::from(*tokenizer_, model_->generation()))) {}

Transcriber::~Transcriber() = default;

std::vector<TranscriptionResult> Transcriber::transcribe(std::span<const float> samples,
                                                         const DecodingOptions& options) const {
    // Reset first, so that a caller polling progress() does not read the 1 left by the previous
    // run. Relaxed order is enough because the number guards no other data.
    progress_.store(0, std::memory_order_relaxed);
    std::vector<Chunk> chunks;
    if (options.chunkByVoiceActivity)
        chunks = voiceChunks(samples, windowSamples);
    else if (!samples.empty())
        chunks.push_back({0, samples.size()});

    WindowDecoder decoder(*tokenizer_, *specials_, options);
    std::vector<TranscriptionResult> results;
    const double total = double(std::max<std::size_t>(samples.size(), 1));
    for (const Chunk& chunk : chunks) {
        auto result = transcribeChunk(samples.subspan(chunk.begin, chunk.end - chunk.begin),
                                      double(chunk.begin), total, decoder, options);
        // A silent window is recorded too, so a chunk of silent windows still gives a result, with
        // empty text.
        if (!result.windows.empty())
            results.push_back(std::move(result));
    }
    progress_.store(1, std::memory_order_relaxed);
    return results;
}

TranscriptionResult Transcriber::transcribeChunk(std::span<const float> chunk, double chunkStart,
                                                 double total, WindowDecoder& decoder,
                                                 const DecodingOptions& options) const {
    TranscriptionResult result;
    std::optional<std::string> language = options.language;
    const auto clip = std::size_t(std::max(0.0f, options.windowClipTime) * sampleRate);
    std::size_t seek = 0;
    // The first window is decoded however short the chunk is; after it, a remainder under
    // windowClipTime is dropped. With a clip time of 1 s, 15,999 samples left over end the loop
    // and 16,000 are decoded.
    while (seek < chunk.size() && (seek == 0 || chunk.size() - seek >= clip)) {
        const std::size_t length = std::min<std::size_t>(windowSamples, chunk.size() - seek);
        const auto mel = model_->logMel(chunk.subspan(seek, length));
        const auto audio = model_->encode(mel, 0);
        ModelLogits source(model_, audio);
        WindowResult window = decoder.decode(source, language);
        // The first window's language holds for the rest of the chunk.
        if (!language)
            language = window.language;

        const float offset = float((chunkStart + double(seek)) / sampleRate);
        const float duration = float(length) / sampleRate;
        float consumed = duration;
        // Both thresholds must be set and both crossed: a confident window keeps its text even
        // when noSpeechProb is high. A skipped window leaves consumed at its full duration.
        const bool silent = options.noSpeechThreshold && window.noSpeechProb > *options.noSpeechThreshold &&
                            options.logProbThreshold && window.averageLogProb < *options.logProbThreshold;
        if (!silent) {
            for (auto& segment : decoder.segments(window.tokens, offset, duration, consumed)) {
                result.text += segment.text;
                result.segments.push_back(std::move(segment));
            }
        }
        result.windows.push_back(std::move(window));
        // A window always moves on, even when its last timestamp is its first instant.
        const auto step = std::size_t(std::lround(double(consumed) * sampleRate));
        // A consumed time of 12.5 s moves 200,000 samples on; one that rounds to 0 passes over the
        // whole window, since the loop would otherwise never end. The min keeps seek within the
        // chunk.
        seek += step > 0 ? std::min(step, length) : length;
        progress_.store(std::min(1.0, (chunkStart + double(seek)) / total), std::memory_order_relaxed);
    }
    result.language = language.value_or(std::string());
    return result;
}

} // namespace whisper
