#pragma once

// The decoding layer: turns the logits of one 30 s window into tokens, with temperature fallback, the
// quality thresholds and Whisper's timestamp rules, and the tokens into timed segments.
//
// The decoder loop reads its logits from a LogitSource, so the same loop runs on the model (ModelLogits)
// and on scripted logits in tests.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace whisper {

class Tokenizer;
struct GenerationConfig;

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

// Feeds tokens to a decoder and returns the logits after the last one ([vocabulary]); the span stays valid
// until the next call.
class LogitSource {
public:
    virtual ~LogitSource() = default;
    virtual std::span<const float> step(std::span<const int> tokens) = 0;
    // Tokens fed so far; rewind forgets those after the first `position`.
    virtual int position() const = 0;
    virtual void rewind(int position) = 0;
    // Most tokens the source can take in all.
    virtual int capacity() const = 0;
};

// The ids of the special tokens that decoding needs, from a tokenizer (and the checkpoint's languages).
struct SpecialTokens {
    int endOfText = -1;
    int startOfTranscript = -1;
    int translate = -1;
    int transcribe = -1;
    int startOfLm = -1;
    int startOfPrev = -1;
    int noSpeech = -1;
    int noTimestamps = -1;
    int timestampBegin = -1;              // <|0.00|>
    int timestampEnd = -1;                // one past the last timestamp token
    int blank = -1;                       // " "
    std::map<std::string, int> languages; // "en" -> id of <|en|>
    std::vector<int> suppress;            // the checkpoint's list

    // Throws whisper::Error when the tokenizer lacks a token decoding cannot do without.
    static SpecialTokens from(const Tokenizer& tokenizer, const GenerationConfig& generation);
    bool isTimestamp(int id) const { return id >= timestampBegin && id < timestampEnd; }
    std::optional<std::string> languageOf(int id) const;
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
    int fallbacks = 0;     // temperatures tried after the first
    int decoderSteps = 0;  // tokens fed to the decoder over all attempts, the prompt included
};

// Decodes windows over a LogitSource that holds nothing yet for the window.
class WindowDecoder {
public:
    WindowDecoder(const Tokenizer& tokenizer, const SpecialTokens& specials, const DecodingOptions& options);

    // Decodes one window with temperature fallback; `source` holds nothing yet. Without a language the
    // most likely language token after <|startoftranscript|> is taken.
    WindowResult decode(LogitSource& source, const std::optional<std::string>& language);

    // A window's tokens as segments: pairs of timestamps enclose a segment; `offset` is the window's start
    // and `duration` the length of its audio, both in seconds. `consumed` is how many seconds of the
    // window the next window may skip.
    std::vector<Segment> segments(const std::vector<int>& tokens, float offset, float duration,
                                  float& consumed) const;

    const SpecialTokens& specials() const { return specials_; }

private:
    struct Sample {
        std::vector<int> tokens;
        double sumLogProb = 0;
        float firstTokenLogProb = 0;
    };
    Sample sample(LogitSource& source, int promptEnd, std::span<const float> first, float temperature,
                  uint32_t seed) const;
    void applyFilters(std::vector<float>& logits, const std::vector<int>& sampled) const;
    // The text of sampled tokens, timestamps left out.
    std::string textOf(std::span<const int> tokens) const;

    const Tokenizer& tokenizer_;
    const SpecialTokens& specials_;
    const DecodingOptions& options_;
    std::vector<int> suppressed_;
};

// len(text) / len(zlib(text)): how repetitive a text is.
float compressionRatio(const std::string& text);

// The language codes of multilingual Whisper checkpoints, in token order.
const std::vector<std::string>& whisperLanguageCodes();

} // namespace whisper
