/*
 * Turns a decoder's logits into the text and timed segments of one audio window. decode feeds the
 * prompt once, then lets sample draw tokens under the rules of applyFilters, retrying at higher
 * temperatures while the quality thresholds fail. segments is a separate step that cuts the tokens
 * at their timestamps and tells the caller how much audio was used. The LogitSource's position is
 * shared by all attempts, so each sample starts by rewinding it to the end of the prompt.
 */
#include "whisper/Decoding.h"

#include "whisper/Config.h"
#include "whisper/Error.h"
#include "whisper/Kernels.h"
#include "whisper/Tokenizer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace whisper {

namespace {

// The mark of a suppressed token: its probability becomes exp(-inf) = 0.
constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();
// A timestamp's id encodes its time, so timestampBegin + 50 means 1.00 s.
constexpr float secondsPerTimestamp = 0.02f;

int requireToken(const Tokenizer& tokenizer, std::string_view token) {
    if (auto id = tokenizer.tokenId(token))
        return *id;
    throw Error(Error::Kind::invalidFile, "the tokenizer has no " + std::string(token) + " token");
}

int optionalToken(const Tokenizer& tokenizer, std::string_view token) {
    return tokenizer.tokenId(token).value_or(-1);
}

// Over the whole vocabulary at every sampled token: the vectorised kernel, not a scalar exp per entry.
double logSumExp(std::span<const float> values) {
    return kernels::logSumExp(values.data(), int(values.size()));
}

// The bounds are clamped to the vocabulary and end to at least begin, so a range that is inverted
// or lies past the end suppresses nothing.
void suppressRange(std::vector<float>& logits, int begin, int end) {
    begin = std::clamp(begin, 0, int(logits.size()));
    end = std::clamp(end, begin, int(logits.size()));
    std::fill(logits.begin() + begin, logits.begin() + end, negativeInfinity);
}

} // namespace

const std::vector<std::string>& whisperLanguageCodes() {
    static const std::vector<std::string> codes = {
        "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt",  "tr", "pl", "ca", "nl", "ar", "sv", "it", "id",
        "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro",  "da", "hu", "ta", "no", "th", "ur", "hr", "bg",
        "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv",  "bn", "sr", "az", "sl", "kn", "et", "mk", "br",
        "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw",  "gl", "mr", "pa", "si", "km", "sn", "yo", "so",
        "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi",  "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt",
        "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue"};
    return codes;
}

SpecialTokens SpecialTokens::from(const Tokenizer& tokenizer, const GenerationConfig& generation) {
    SpecialTokens s;
    s.endOfText = requireToken(tokenizer, "<|endoftext|>");
    s.startOfTranscript = requireToken(tokenizer, "<|startoftranscript|>");
    s.translate = optionalToken(tokenizer, "<|translate|>");
    s.transcribe = optionalToken(tokenizer, "<|transcribe|>");
    s.startOfLm = optionalToken(tokenizer, "<|startoflm|>");
    s.startOfPrev = optionalToken(tokenizer, "<|startofprev|>");
    s.noSpeech = optionalToken(tokenizer, "<|nospeech|>");
    if (s.noSpeech < 0)
        s.noSpeech = optionalToken(tokenizer, "<|nocaptions|>"); // the name in older checkpoints
    s.noTimestamps = requireToken(tokenizer, "<|notimestamps|>");
    s.timestampBegin = requireToken(tokenizer, "<|0.00|>");
    // timestampEnd is exclusive. The loop probes "<|0.02|>", "<|0.04|>" and so on, and stops at
    // the first name that is missing or whose id does not follow directly; timestamps up to 30.00
    // give timestampBegin + 1501.
    s.timestampEnd = s.timestampBegin + 1;
    char name[32];
    for (;;) {
        std::snprintf(name, sizeof name, "<|%.2f|>",
                      (s.timestampEnd - s.timestampBegin) * secondsPerTimestamp);
        if (tokenizer.tokenId(name) != s.timestampEnd)
            break;
        ++s.timestampEnd;
    }
    s.blank = optionalToken(tokenizer, " ");
    // Some vocabularies may not list a plain space, so its encoding is tried. An encoding of
    // several ids is of no use, since applyFilters masks a single logit.
    if (s.blank < 0) {
        const auto ids = tokenizer.encode(" ");
        if (ids.size() == 1)
            s.blank = ids[0];
    }
    if (!generation.langToId.empty()) {
        // Strips the brackets: "<|en|>" has 6 characters, of which the 2 from index 2 are "en".
        // The size test keeps out an empty code.
        for (const auto& [token, id] : generation.langToId)
            if (token.size() > 4 && token.starts_with("<|") && token.ends_with("|>"))
                s.languages[token.substr(2, token.size() - 4)] = id;
    } else {
        for (const auto& code : whisperLanguageCodes())
            if (auto id = tokenizer.tokenId("<|" + code + "|>"))
                s.languages[code] = *id;
    }
    s.suppress = generation.suppressTokens;
    return s;
}

std::optional<std::string> SpecialTokens::languageOf(int id) const {
    for (const auto& [code, token] : languages)
        if (token == id)
            return code;
    return std::nullopt;
}

// Repetitive text compresses well and so scores high: 1000 bytes packed into 100 give 10. Empty
// text and a failed compression give 0, which does not exceed a positive threshold.
float compressionRatio(const std::string& text) {
    if (text.empty())
        return 0;
    // Goes in as the buffer's capacity and comes back from compress2 as the number of bytes
    // written.
    uLongf size = compressBound(uLong(text.size()));
    std::vector<Bytef> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    return float(text.size()) / float(size);
}

WindowDecoder::WindowDecoder(const Tokenizer& tokenizer, const SpecialTokens& specials,
                             const DecodingOptions& options)
    : tokenizer_(tokenizer), specials_(specials), options_(options) {
    // The caller's list replaces the checkpoint's rather than adding to it, while the control
    // tokens below are suppressed in both cases. endOfText is not among them, because sampling it
    // is what ends a window.
    suppressed_ = options.suppressTokens.empty() ? specials.suppress : options.suppressTokens;
    for (int id : {specials.translate, specials.transcribe, specials.startOfTranscript, specials.startOfPrev,
                   specials.startOfLm, specials.noSpeech})
        if (id >= 0)
            suppressed_.push_back(id);
}

// Masks in place the tokens that may not follow sampled, which holds this attempt's tokens without
// the prompt or its prefix. The order counts: the closing comparison of timestamps with text must
// see only the candidates left by the earlier rules.
void WindowDecoder::applyFilters(std::vector<float>& logits, const std::vector<int>& sampled) const {
    const int vocabulary = int(logits.size());
    // Ids the tokenizer cannot write (padding rows of the embedding) are never sampled.
    suppressRange(logits, tokenizer_.size(), vocabulary);
    // Keeps the first sampled token from being a space or an immediate end.
    if (options_.suppressBlank && sampled.empty()) {
        if (specials_.blank >= 0 && specials_.blank < vocabulary)
            logits[specials_.blank] = negativeInfinity;
        logits[specials_.endOfText] = negativeInfinity;
    }
    for (int id : suppressed_)
        if (id >= 0 && id < vocabulary)
            logits[id] = negativeInfinity;
    logits[specials_.noTimestamps] = negativeInfinity;
    if (options_.withoutTimestamps) {
        suppressRange(logits, specials_.timestampBegin, specials_.timestampEnd);
        return;
    }

    // Timestamps come in pairs that enclose text, never decrease, and one ends the window's text.
    const std::size_t n = sampled.size();
    const bool lastWasTimestamp = n >= 1 && specials_.isTimestamp(sampled[n - 1]);
    // With fewer than two tokens this counts as true, so after an opening timestamp alone another
    // timestamp is not allowed.
    const bool penultimateWasTimestamp = n < 2 || specials_.isTimestamp(sampled[n - 2]);
    // After two timestamps in a row text must follow, so all timestamps go. After text and one
    // timestamp the text ids below endOfText go, which leaves a second timestamp or the end.
    if (lastWasTimestamp) {
        if (penultimateWasTimestamp)
            suppressRange(logits, specials_.timestampBegin, specials_.timestampEnd);
        else
            suppressRange(logits, 0, specials_.endOfText);
    }
    for (auto it = sampled.rbegin(); it != sampled.rend(); ++it) {
        if (!specials_.isTimestamp(*it))
            continue;
        // A timestamp that has just closed some text may be repeated to open the next segment;
        // otherwise the next one must be later. After "hello <|2.40|>", 2.40 is still allowed;
        // after "<|0.00|> hello" the earliest is 0.02.
        const int last = lastWasTimestamp && !penultimateWasTimestamp ? *it : *it + 1;
        suppressRange(logits, specials_.timestampBegin, last);
        break;
    }
    // The first token must be a timestamp. With a maximum of 1.0 s, lround gives 50 and the ids up
    // to timestampBegin + 50 remain; rounding keeps a quotient just under 50 from losing a step.
    if (n == 0) {
        suppressRange(logits, 0, specials_.timestampBegin);
        if (options_.maxInitialTimestamp) {
            const int last = specials_.timestampBegin +
                             int(std::lround(*options_.maxInitialTimestamp / secondsPerTimestamp));
            suppressRange(logits, last + 1, specials_.timestampEnd);
        }
    }
    // When a timestamp is more likely than any single text token, take a timestamp.
    const double timestamps = logSumExp(std::span<const float>(logits).subspan(
        specials_.timestampBegin, specials_.timestampEnd - specials_.timestampBegin));
    // Raw logits can be compared because both sides lack the same normaliser. The timestamps count
    // by their sum: ten at 0 give ln 10 = 2.30 and beat a text token at 2.0, though none of them
    // does so alone.
    const float bestText = *std::max_element(logits.begin(), logits.begin() + specials_.timestampBegin);
    if (timestamps > double(bestText))
        suppressRange(logits, 0, specials_.timestampBegin);
}

// Draws one attempt's tokens. first holds the logits after the prompt and is passed in because
// rewinding the source does not bring them back.
WindowDecoder::Sample WindowDecoder::sample(LogitSource& source, int promptEnd, std::span<const float> first,
                                            float temperature, uint32_t seed) const {
    Sample result;
    source.rewind(promptEnd);
    std::vector<float> logits(first.begin(), first.end());
    std::mt19937 random(seed);
    // Leaves room for the prompt: a capacity of 448 and a prompt of 4 allow at most 444 tokens. At
    // zero or below, the loop does not run and the result is empty.
    const int limit = std::min(options_.sampleLength, source.capacity() - promptEnd);
    for (int i = 0; i < limit; ++i) {
        applyFilters(logits, result.tokens);
        const double normaliser = logSumExp(logits);
        // Stands if every token is suppressed, so the attempt ends with a log probability of -inf.
        int token = specials_.endOfText;
        if (normaliser != double(negativeInfinity)) {
            if (temperature <= 0) {
                // Ties go to the lowest id.
                token = int(std::max_element(logits.begin(), logits.end()) - logits.begin());
            } else {
                const int k = std::max(1, std::min(options_.topK, int(logits.size())));
                std::vector<int> order(logits.size());
                std::iota(order.begin(), order.end(), 0);
                std::partial_sort(order.begin(), order.begin() + k, order.end(),
                                  [&](int a, int b) { return logits[a] > logits[b]; });
                std::vector<double> weights;
                // Weights are taken relative to the best logit, so the largest is exp(0) = 1 and a
                // low temperature cannot overflow them: logits 12 and 11 at 0.5 give 1 and exp(-2)
                // = 0.135. The order is descending, so the first suppressed entry ends the
                // candidates.
                for (int j = 0; j < k && logits[order[j]] != negativeInfinity; ++j)
                    weights.push_back(std::exp((double(logits[order[j]]) - logits[order[0]]) / temperature));
                std::discrete_distribution<int> pick(weights.begin(), weights.end());
                token = order[pick(random)];
            }
        }
        // Measured without the temperature, so attempts at different temperatures are judged on
        // the same scale.
        const float logProb = normaliser == double(negativeInfinity)
                                  ? negativeInfinity
                                  : float(double(logits[token]) - normaliser);
        if (i == 0)
            result.firstTokenLogProb = logProb;
        result.sumLogProb += logProb;
        // The end's log probability is already in the sum, but the token itself is not stored.
        if (token == specials_.endOfText)
            break;
        result.tokens.push_back(token);
        // After the last permitted token no further logits are needed, so that token is never fed.
        if (i + 1 < limit) {
            const auto next = source.step(std::span<const int>(&token, 1));
            logits.assign(next.begin(), next.end());
        }
    }
    return result;
}

// Feeds the context at the source's current position and never rewinds below it, so the source
// should be at its start.
WindowResult WindowDecoder::decode(LogitSource& source, const std::optional<std::string>& language) {
    std::vector<int> context;
    if (!options_.promptTokens.empty() && specials_.startOfPrev >= 0) {
        context.push_back(specials_.startOfPrev);
        context.insert(context.end(), options_.promptTokens.begin(), options_.promptTokens.end());
    }
    context.push_back(specials_.startOfTranscript);
    // The feed stops at startOfTranscript because the no-speech probability and the language are
    // both read from the logits there. The span may be overwritten by the next step, so both reads
    // come before the prompt is fed.
    const auto afterStart = source.step(context);

    WindowResult result;
    {
        const double normaliser = logSumExp(afterStart);
        if (specials_.noSpeech >= 0 && specials_.noSpeech < int(afterStart.size()))
            result.noSpeechProb = float(std::exp(double(afterStart[specials_.noSpeech]) - normaliser));
    }
    std::vector<int> prompt;
    if (!specials_.languages.empty()) {
        int languageToken = -1;
        if (language) {
            auto found = specials_.languages.find(*language);
            if (found == specials_.languages.end())
                throw Error(Error::Kind::invalidArgument,
                            "the model does not know the language \"" + *language + "\"");
            languageToken = found->second;
            result.language = *language;
        } else {
            float best = negativeInfinity;
            for (const auto& [code, id] : specials_.languages) {
                // The first candidate is taken whatever its logit. On a tie the lower id wins, so
                // the result does not depend on the order of the codes in the map.
                if (id < int(afterStart.size()) && (languageToken < 0 || afterStart[id] > best ||
                                                    (afterStart[id] == best && id < languageToken))) {
                    best = afterStart[id];
                    languageToken = id;
                    result.language = code;
                }
            }
        }
        prompt.push_back(languageToken);
        if (specials_.transcribe >= 0)
            prompt.push_back(specials_.transcribe);
    } else {
        result.language = "en"; // a checkpoint without language tokens is English-only
    }
    if (options_.withoutTimestamps)
        prompt.push_back(specials_.noTimestamps);
    prompt.insert(prompt.end(), options_.prefixTokens.begin(), options_.prefixTokens.end());
    // The prompt's logits and cache are computed once; every temperature starts from them.
    const auto stepped = source.step(prompt);
    // Copied because sampling steps the source again, which may overwrite the span.
    const std::vector<float> first(stepped.begin(), stepped.end());
    const int promptEnd = source.position();
    result.decoderSteps = promptEnd;

    const int attempts = 1 + std::max(0, options_.temperatureFallbackCount);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // From 0 with an increment of 0.2 the attempts run at 0, 0.2, 0.4 and so on. Adding the
        // attempt to the seed gives each its own random sequence while keeping the run repeatable.
        const float temperature = options_.temperature + attempt * options_.temperatureIncrementOnFallback;
        Sample s = sample(source, promptEnd, first, temperature, options_.seed + uint32_t(attempt));
        result.decoderSteps += source.position() - promptEnd;
        // Each attempt overwrites the one before, so if all of them fail the thresholds the last
        // is returned, not the best.
        result.tokens = std::move(s.tokens);
        result.text = textOf(result.tokens);
        result.temperature = temperature;
        // The extra 1 stands for endOfText, which is in the sum but not in tokens: three tokens
        // and an end divide by 4.
        result.averageLogProb = float(s.sumLogProb / double(result.tokens.size() + 1));
        result.firstTokenLogProb = s.firstTokenLogProb;
        result.compressionRatio = compressionRatio(result.text);
        result.fallbacks = attempt;

        // A threshold that is not set skips its test.
        bool fallback = (options_.compressionRatioThreshold &&
                         result.compressionRatio > *options_.compressionRatioThreshold) ||
                        (options_.logProbThreshold && result.averageLogProb < *options_.logProbThreshold) ||
                        (options_.firstTokenLogProbThreshold &&
                         result.firstTokenLogProb < *options_.firstTokenLogProbThreshold);
        // A silent window is not worth more attempts: it is dropped later instead.
        if (options_.noSpeechThreshold && result.noSpeechProb > *options_.noSpeechThreshold)
            fallback = false;
        if (!fallback)
            break;
    }
    return result;
}

std::string WindowDecoder::textOf(std::span<const int> tokens) const {
    std::vector<int> text;
    for (int id : tokens)
        if (!specials_.isTimestamp(id))
            text.push_back(id);
    return tokenizer_.decode(text, options_.skipSpecialTokens);
}

// Segment times include offset, but consumed is relative to the window's start and tells the
// caller how far to advance.
std::vector<Segment> WindowDecoder::segments(const std::vector<int>& tokens, float offset, float duration,
                                             float& consumed) const {
    std::vector<Segment> out;
    consumed = duration;
    auto time = [&](int id) { return offset + float(id - specials_.timestampBegin) * secondsPerTimestamp; };
    const std::size_t n = tokens.size();
    // Text followed by one last timestamp means the final segment was closed properly.
    const bool singleTimestampEnding =
        n >= 2 && !specials_.isTimestamp(tokens[n - 2]) && specials_.isTimestamp(tokens[n - 1]);
    std::vector<std::size_t> slices;
    // Two adjacent timestamps are one segment's end and the next one's start, so the cut falls
    // between them. For 0.00 A 2.00 2.00 B 5.00 the cut is at index 3, and the single ending adds
    // 6, giving 0 to 2 and 2 to 5 s with the whole window consumed. Without the 5.00, only the
    // first segment is returned and consumed is 2.00.
    for (std::size_t i = 1; i < n; ++i)
        if (specials_.isTimestamp(tokens[i - 1]) && specials_.isTimestamp(tokens[i]))
            slices.push_back(i);

    if (!slices.empty()) {
        if (singleTimestampEnding)
            slices.push_back(n);
        std::size_t last = 0;
        for (std::size_t slice : slices) {
            const std::span<const int> piece(tokens.data() + last, slice - last);
            Segment s{time(piece.front()), time(piece.back()), textOf(piece),
                      std::vector<int>(piece.begin(), piece.end())};
            // A piece not enclosed by timestamps has no meaningful times, as the ones computed
            // above come from text ids, so it is dropped.
            if (specials_.isTimestamp(piece.front()) && specials_.isTimestamp(piece.back()))
                out.push_back(std::move(s));
            last = slice;
        }
        // Without a closing timestamp the last segment may be cut off: decode again from its start.
        if (!singleTimestampEnding)
            consumed = float(tokens[last - 1] - specials_.timestampBegin) * secondsPerTimestamp;
        return out;
    }
    // Without adjacent timestamps everything becomes one segment, even when tokens is empty. It
    // ends at the last timestamp, unless that is 0.00, which would leave it no length; then it
    // runs to the window's end.
    float end = duration;
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        if (specials_.isTimestamp(*it)) {
            if (*it != specials_.timestampBegin)
                end = float(*it - specials_.timestampBegin) * secondsPerTimestamp;
            break;
        }
    }
    out.push_back(Segment{offset, offset + end, textOf(tokens), tokens});
    return out;
}

} // namespace whisper
