#pragma once

// The Whisper inference library as the rest of the program uses it: a model folder and a tokenizer folder
// loaded once, then any number of transcriptions of 16 kHz mono audio, at once if wanted. The audio is
// chunked by voice activity and every chunk decoded in 30 s windows that follow the timestamps.
//
//   auto pipe = whisper::Transcriber::load(modelFolder, tokenizerFolder);
//   for (const auto& result : pipe->transcribe(samples, options)) ...
//
// Failures throw whisper::Error. The other headers of this folder are the library's own.

#include "whisper/Error.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace whisper {

constexpr int sampleRate = 16000;

struct Options {
    // Threads a call on the model may use; 0 means one per processor. The library splits its work over
    // threads of its own and runs OpenBLAS single-threaded inside them: loading a model sets OpenBLAS to one
    // thread for the whole process.
    int threads = 0;
    // The decoder's projections and token embedding in 16 bits: a decoding step reads half the bytes. false
    // keeps them in fp32 (twice the memory, slower steps, logits a little closer to an fp32 reference).
    bool halfPrecisionDecoder = true;
};

// How one transcription is decoded. The defaults are the ones the application uses.
//
// Prompting: the start-of-transcript token is fed alone (its logits give the language and the no-speech
// probability), then the language, task and, without timestamps, no-timestamps tokens as one batch; none of
// them is ever predicted. The key/value cache of that prompt is kept, and every temperature fallback rewinds
// to it instead of feeding it again.
struct DecodingOptions {
    // A language code ("en"); none detects the language from the first window of each chunk.
    std::optional<std::string> language;
    float temperature = 0;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    // Most tokens sampled in one window (fewer when the model has fewer decoder positions).
    int sampleLength = 224;
    // Sampling above temperature 0 draws from the k most likely tokens.
    int topK = 5;
    bool skipSpecialTokens = true;
    bool withoutTimestamps = false;
    // Latest first timestamp in seconds; none allows any.
    std::optional<float> maxInitialTimestamp;
    // At the start of a window, suppress the blank token and end-of-text.
    bool suppressBlank = false;
    // Suppressed at every step, beside the task and start tokens; empty takes the checkpoint's own list.
    std::vector<int> suppressTokens;
    // Context fed after <|startofprev|> before the prompt, and tokens forced after it.
    std::vector<int> promptTokens;
    std::vector<int> prefixTokens;
    // A window's result asks for the next temperature when its text compresses better than this (repeats),
    // its mean token log-probability or its first token's log-probability is below these; unless its
    // no-speech probability is above noSpeechThreshold, which marks the window as silence instead.
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    // A chunk's remainder shorter than this many seconds is not decoded as a window of its own.
    float windowClipTime = 1.0f;
    // Split audio longer than one window at its quietest places and skip chunks without voice.
    bool chunkByVoiceActivity = true;
    // Seed of the sampler above temperature 0, so a transcription can be repeated exactly.
    uint32_t seed = 0;
};

// One timed piece of text; times in seconds from the start of the audio.
struct Segment {
    float start = 0;
    float end = 0;
    std::string text;
    std::vector<int> tokens;
};

// What decoding one window gave, at the temperature that was finally kept.
struct WindowResult {
    std::vector<int> tokens; // sampled tokens, without the prompt and end-of-text
    std::string text;        // the text tokens decoded
    std::string language;
    float temperature = 0;
    float averageLogProb = 0;
    float firstTokenLogProb = 0;
    float noSpeechProb = 0;
    float compressionRatio = 0;
    int fallbacks = 0;    // temperatures tried after the first
    int decoderSteps = 0; // tokens fed to the decoder over all attempts, the prompt included
};

// The text, language and segments of one chunk of audio.
struct TranscriptionResult {
    std::string text;
    std::string language;
    std::vector<Segment> segments;
    std::vector<WindowResult> windows; // how each window was decoded
};

class Model;
class Tokenizer;
class WindowDecoder;
struct SpecialTokens;

class Transcriber {
public:
    // Reads the model folder (config.json, generation_config.json, model.safetensors) and the tokenizer
    // folder (tokenizer.json).
    static std::shared_ptr<Transcriber> load(const std::filesystem::path& modelFolder,
                                             const std::filesystem::path& tokenizerFolder,
                                             const Options& options = {});
    Transcriber(std::shared_ptr<const Model> model, std::shared_ptr<const Tokenizer> tokenizer);
    ~Transcriber();

    std::vector<TranscriptionResult> transcribe(std::span<const float> samples,
                                                const DecodingOptions& options) const;
    // Completed fraction, 0 to 1, of the audio of the running (or last) transcription.
    double progress() const { return progress_.load(std::memory_order_relaxed); }
    // The loaded model, for the library's benchmarks (its interface is in whisper/Model.h).
    const Model& model() const { return *model_; }

private:
    TranscriptionResult transcribeChunk(std::span<const float> chunk, double chunkStart, double total,
                                        WindowDecoder& decoder, const DecodingOptions& options) const;

    std::shared_ptr<const Model> model_;
    std::shared_ptr<const Tokenizer> tokenizer_;
    std::unique_ptr<const SpecialTokens> specials_;
    mutable std::atomic<double> progress_{0};
};

} // namespace whisper
