#pragma once

// The decoding layer: turns the logits of one 30 s window into tokens, with temperature fallback, the
// quality thresholds and Whisper's timestamp rules, and the tokens into timed segments.
//
// The decoder loop reads its logits from a LogitSource, so the same loop runs on the model (ModelLogits)
// and on scripted logits in tests.

#include "whisper/Whisper.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace whisper {

class Tokenizer;
struct GenerationConfig;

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
