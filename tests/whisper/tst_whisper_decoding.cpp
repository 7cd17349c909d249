// The decoder loop on scripted logits: every threshold, fallback and timestamp rule driven exactly.
#include "whisper/whisper_fixture.h"

#include "whisper/Config.h"
#include "whisper/Decoding.h"
#include "whisper/Error.h"
#include "whisper/Tokenizer.h"

#include <QTest>

#include <functional>

using namespace whisper;
using Tokens = std::vector<int>;

namespace {

// The fixture's tokenizer, generation settings and derived special tokens, loaded together because
// the special token ids come from the other two and must match the same vocabulary.
struct Tiny {
    std::shared_ptr<const Tokenizer> tokenizer;
    GenerationConfig generation;
    SpecialTokens specials;
};

const Tiny& tiny() {
    // A function-local static loads the fixture files on first use, and later calls share the
    // result. A load that throws leaves it unset, so the next call tries again.
    static const Tiny t = [] {
        Tiny t;
        const auto folder = fixture::path("tiny-f32").toStdString();
        t.tokenizer = Tokenizer::load(folder);
        t.generation = GenerationConfig::read(folder + "/generation_config.json");
        t.specials = SpecialTokens::from(*t.tokenizer, t.generation);
        return t;
    }();
    return t;
}

// Works only for a piece the tiny vocabulary holds as one token. Longer pieces would trip the
// assertion, or in a build without assertions silently yield just their first token.
int text(const char* piece) {
    const auto ids = tiny().tokenizer->encode(piece);
    Q_ASSERT(ids.size() == 1);
    return ids[0];
}
// The lookup is dereferenced unchecked, so the name must exist in the fixture's vocabulary.
int special(const char* token) {
    return *tiny().tokenizer->tokenId(token);
}
// Timestamp tokens are consecutive, 0.02 s apart: ts(0.2) is timestampBegin + 10. Rounding rather
// than truncating matters because a quotient such as 0.3 / 0.02 may land just below 15.
int ts(double seconds) {
    return tiny().specials.timestampBegin + int(std::lround(seconds / 0.02));
}

// What the scripted decoder answers: given the attempt (0 for temperature 0, 1 for the first fallback, ...)
// and the sampled tokens so far, the logits of the next token. The answer after the start token alone is
// asked with attempt -1; the answer after the whole prompt with attempt 0, and every attempt starts from it.
using Script = std::function<std::vector<float>(int attempt, const Tokens& sampled)>;

// Stands in for the model: it keeps the tokens fed so far and asks the script for the next row.
// Attempts are counted by rewinds, so the decoder has to rewind to the end of the prompt before
// its first attempt too. Without that, promptEnd_ stays -1 and the script sees no sampled tokens.
class ScriptedLogits : public LogitSource {
public:
    ScriptedLogits(Script script, int capacity = 448) : script_(std::move(script)), capacity_(capacity) {}
    std::span<const float> step(std::span<const int> tokens) override {
        // Appended before the script is asked, so a size of 1 below means the start token alone.
        fed_.insert(fed_.end(), tokens.begin(), tokens.end());
        Tokens sampled;
        if (promptEnd_ >= 0)
            sampled.assign(fed_.begin() + promptEnd_, fed_.end());
        // The first rewind makes attempts_ 1 and gives attempt 0; the second gives attempt 1. The
        // clamp covers the prompt itself, which is fed before any rewind and also counts as
        // attempt 0.
        row_ = script_(fed_.size() == 1 ? -1 : std::max(0, attempts_ - 1), sampled);
        // The returned span views this member, so it holds good only until the next step replaces
        // the row.
        return row_;
    }
    int position() const override { return int(fed_.size()); }
    // Drops the tokens past `position` and takes that position as the end of the prompt; whatever
    // is fed afterwards counts as sampled. The position must not exceed what was fed, or the
    // resize would pad with zero tokens.
    void rewind(int position) override {
        fed_.resize(std::size_t(position));
        promptEnd_ = position;
        ++attempts_;
    }
    // Merely reported: step() accepts tokens beyond it, so staying within it is up to the decoder.
    int capacity() const override { return capacity_; }
    const Tokens& fed() const { return fed_; }
    int attempts() const { return attempts_; }

private:
    Script script_;
    int capacity_;
    Tokens fed_;
    std::vector<float> row_;
    int promptEnd_ = -1;
    int attempts_ = 0;
};

// One equal logit for each vocabulary entry, so softmax spreads the probability evenly. The
// helpers below raise single entries of it.
std::vector<float> flat(float value = 0) {
    return std::vector<float>(std::size_t(tiny().tokenizer->size()), value);
}
// One token far ahead of the rest: its log-probability is about 0.
std::vector<float> sure(int token) {
    auto row = flat();
    row[std::size_t(token)] = 30;
    return row;
}
// One token ahead, but all tokens together outweigh it: a log-probability of about -3.7.
std::vector<float> unsure(int token) {
    // The other tokens, roughly 290 at logit 0, weigh about 290 against e^2 = 7.4 for this one: 2
    // - ln(297) is about -3.7. It is still the argmax, so temperature 0 picks it.
    auto row = flat();
    row[std::size_t(token)] = 2;
    return row;
}
// The given tokens far ahead of all others, best first, one logit apart.
std::vector<float> ranked(const Tokens& best) {
    // Unlisted tokens at -50 carry practically no probability. With two listed tokens the shares
    // are about 0.73 and 0.27, so a timestamp in second place does not outweigh the text before
    // it, while it is next in line if the first is suppressed.
    auto row = flat(-50);
    float value = 20;
    for (int t : best)
        row[std::size_t(t)] = value--;
    return row;
}
// Emits `tokens` one after another, then end-of-text, each as `row` makes it.
Script says(Tokens tokens, std::function<std::vector<float>(int)> row = sure) {
    // Captured by value, because the returned script outlives the arguments of this call.
    return [tokens, row](int attempt, const Tokens& sampled) {
        // A flat row after the start token gives the no-speech token about one part in 300, far
        // below 0.6, so retries stay possible in tests that use this script.
        if (attempt < 0)
            return flat();
        return row(sampled.size() < tokens.size() ? tokens[sampled.size()] : tiny().specials.endOfText);
    };
}

// Timestamps are off and everything else keeps its default, so tests change just the option they
// are about.
DecodingOptions samplesOptions() {
    DecodingOptions o;
    o.withoutTimestamps = true;
    return o;
}

// Builds a new source and decoder per call, so attempt counts and fed tokens do not carry over
// between runs. The default language skips detection; pass nullopt to have it detected.
WindowResult run(const Script& script, const DecodingOptions& options,
                 const std::optional<std::string>& language = "en") {
    ScriptedLogits source(script);
    WindowDecoder decoder(*tiny().tokenizer, tiny().specials, options);
    return decoder.decode(source, language);
}

} // namespace

class TestWhisperDecoding : public QObject {
    Q_OBJECT
private slots:
    void prompt_data() {
        QTest::addColumn<bool>("timestamps");
        QTest::addColumn<Tokens>("expected");
        QTest::newRow("samples: no timestamps token")
            << false
            << Tokens{special("<|startoftranscript|>"), special("<|en|>"), special("<|transcribe|>"),
                      special("<|notimestamps|>")};
        QTest::newRow("files: timestamps on")
            << true << Tokens{special("<|startoftranscript|>"), special("<|en|>"), special("<|transcribe|>")};
    }
    void prompt() {
        QFETCH(bool, timestamps);
        QFETCH(Tokens, expected);
        auto options = samplesOptions();
        options.withoutTimestamps = !timestamps;
        // The script wants to end at once. Without timestamps that is granted and nothing follows
        // the prompt; with them the first token has to be a timestamp, which is then fed back to
        // get the next row.
        ScriptedLogits source([](int, const Tokens&) { return sure(tiny().specials.endOfText); });
        WindowDecoder decoder(*tiny().tokenizer, tiny().specials, options);
        decoder.decode(source, std::string("en"));
        // The task is always transcribe; the prompt is fed, never predicted. With timestamps on, the
        // first sampled token is a timestamp, so it follows the prompt.
        const Tokens prompt(source.fed().begin(), source.fed().begin() + std::ptrdiff_t(expected.size()));
        QCOMPARE(prompt, expected);
        // End-of-text is not fed back, so without timestamps the source has seen exactly the four
        // prompt tokens. With them, the token at index 3 is the first sampled one.
        if (timestamps)
            QVERIFY(tiny().specials.isTimestamp(source.fed().at(expected.size())));
        else
            QCOMPARE(source.fed().size(), expected.size());
    }

    void language_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("languageToken");
        QTest::newRow("given: passed unchanged, no detection") << "de"
                                                               << "de" << special("<|de|>");
        // An empty string in this column becomes nullopt in the test, which asks for detection.
        QTest::newRow("none: the likeliest language token") << ""
                                                            << "fr" << special("<|fr|>");
    }
    void language() {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QFETCH(int, languageToken);
        // After the start token, text and French outrank German: detection looks at language tokens only.
        ScriptedLogits source([](int attempt, const Tokens&) {
            if (attempt >= 0)
                return sure(tiny().specials.endOfText);
            // The best token overall is "a" at 9, but among languages French at 5 beats German at
            // 4. The same row serves the "de" case, where a given language must win although
            // French scores higher.
            auto row = flat();
            row[std::size_t(text("a"))] = 9;
            row[std::size_t(special("<|fr|>"))] = 5;
            row[std::size_t(special("<|de|>"))] = 4;
            return row;
        });
        const auto options = samplesOptions();
        WindowDecoder decoder(*tiny().tokenizer, tiny().specials, options);
        const auto result = decoder.decode(
            source, given.isEmpty() ? std::nullopt : std::optional<std::string>(given.toStdString()));
        QCOMPARE(QString::fromStdString(result.language), expected);
        // Index 1 comes right after the start token. Checking it proves the language was really
        // put in the prompt and not just reported in the result.
        QCOMPARE(source.fed().at(1), languageToken);
    }

    // The empty script would end normally, which leaves the language code as the one reason for an
    // error.
    void unknownLanguageFails() { QVERIFY_THROWS_EXCEPTION(Error, run(says({}), samplesOptions(), "xx")); }

    void noSpeechProbability() {
        auto script = [](int attempt, const Tokens&) {
            if (attempt >= 0)
                return sure(tiny().specials.endOfText);
            // At -1000 the other tokens vanish in the softmax, leaving two equal ones: 1 / (1 + 1)
            // = 0.5. The probability is therefore taken over language tokens as well, from the row
            // after the start token.
            auto row = flat(-1000);
            row[std::size_t(tiny().specials.noSpeech)] = 0;
            row[std::size_t(special("<|en|>"))] = 0; // even odds
            return row;
        };
        QCOMPARE(run(script, samplesOptions()).noSpeechProb, 0.5f);
    }

    // The fallback table: which attempt's tokens are kept and at what temperature. The first token's logits
    // come from the prompt, which every attempt shares.
    void fallback_data() {
        QTest::addColumn<QString>("first");   // how likely the first token is
        QTest::addColumn<int>("badAttempts"); // attempts whose later tokens fail the check
        QTest::addColumn<QString>("failure"); // how they fail
        QTest::addColumn<int>("fallbacks");
        QTest::addColumn<float>("temperature");
        QTest::newRow("confident text: no fallback") << "sure" << 0 << "" << 0 << 0.0f;
        // With n bad attempts, attempts 0 to n - 1 fail and attempt n is kept. Each fallback adds
        // 0.2 to the temperature, so one gives 0.2 and two give 0.4.
        QTest::newRow("mean log-probability below -1") << "sure" << 1 << "logprob" << 1 << 0.2f;
        QTest::newRow("compression ratio above 2.4") << "sure" << 2 << "repeats" << 2 << 0.4f;
        // No attempt is marked bad here. The weak first token comes from the shared prompt row, so
        // retrying cannot improve it and the temperature climbs to 1.0 after five fallbacks.
        QTest::newRow("first token below -1.5: every temperature is tried")
            << "unsure" << 0 << "" << 5 << 1.0f;
        QTest::newRow("first token at -1.1 is likely enough") << "fair" << 0 << "" << 0 << 0.0f;
        QTest::newRow("never good enough: five fallbacks, the last kept")
            << "sure" << 99 << "logprob" << 5 << 1.0f;
    }
    void fallback() {
        QFETCH(QString, first);
        QFETCH(int, badAttempts);
        QFETCH(QString, failure);
        QFETCH(int, fallbacks);
        QFETCH(float, temperature);
        const int a = text("a"), b = text("b"), c = text("c");
        // Nine letters are too short to compress beyond 2.4, so the repetition in this text does
        // not trigger the compression check.
        const Tokens good{a, b, c, a, b, c, a, b, c};
        Tokens repeats(40, text(" the"));
        // The first token is answered by the prompt row, which favours "a" in all cases, so the
        // list starts with it. The 39 copies of " the" after it push the compression ratio over
        // the limit, while their log-probabilities stay near 0.
        repeats.front() = a;
        auto script = [&](int attempt, const Tokens& sampled) {
            if (attempt < 0)
                return flat();
            if (sampled.empty()) {
                auto row = first == "sure" ? sure(a) : first == "unsure" ? unsure(a) : flat();
                // Logit 5 weighs e^5 = 148 against about 290 for the rest: 5 - ln(438) is about
                // -1.1, between the -1 of the mean threshold and the -1.5 of the first-token one.
                if (first == "fair")
                    row[std::size_t(a)] = 5;
                return row;
            }
            if (attempt >= badAttempts)
                return says(good)(attempt, sampled);
            // The first token stays sure, but the later ones and end-of-text sit near -3.7 each,
            // which pulls the mean well below -1.
            if (failure == "logprob")
                return says(good, unsure)(attempt, sampled);
            return says(repeats)(attempt, sampled);
        };
        const auto result = run(script, samplesOptions());
        QCOMPARE(result.fallbacks, fallbacks);
        QCOMPARE(result.temperature, temperature);
        // After five fallbacks the temperature is 1.0, where an unsure row can yield tokens other
        // than the scripted favourite, so the text is compared just for fewer fallbacks.
        if (fallbacks < 5)
            QCOMPARE(result.tokens, good);
        // 4 + 9 = 13: the closing end-of-text is sampled but never fed, so it costs no step.
        if (fallbacks == 0) // the four prompt tokens and every sampled one
            QCOMPARE(result.decoderSteps, 4 + int(good.size()));
        // One weak token among nearly certain ones leaves the mean above -1: -3.7 over about ten
        // tokens is roughly -0.4. This shows the first-token threshold alone caused the retries.
        if (first == "unsure")
            QVERIFY(result.firstTokenLogProb < -1.5f && result.averageLogProb > -1.0f);
        if (first == "fair")
            QVERIFY(result.firstTokenLogProb < -1.0f && result.firstTokenLogProb > -1.5f);
        // 99 is more than the six attempts there are, so even the last one fails and is kept with
        // its low mean.
        if (badAttempts == 99)
            QVERIFY(result.averageLogProb < -1.0f);
    }

    void thresholdValues() {
        // Right at a threshold is good enough; only beyond it asks for another temperature.
        const auto result = run(says({text("a")}), samplesOptions());
        QVERIFY(result.averageLogProb > -1e-6f);
        QVERIFY(result.firstTokenLogProb > -1e-6f);
        QCOMPARE(result.text, std::string("a"));
        QVERIFY(compressionRatio(std::string(100, 'x')) > 2.4f);
        QVERIFY(compressionRatio("a short sentence") < 2.4f);
        // Empty text has a ratio of 0, which counts as not repetitive.
        QCOMPARE(compressionRatio(""), 0.0f);
    }

    void silenceIsNotRetried_data() {
        QTest::addColumn<float>("noSpeechLogit");
        QTest::addColumn<int>("fallbacks");
        QTest::newRow("no-speech probability above 0.6: kept as it is") << 30.0f << 0;
        QTest::newRow("no-speech probability low: retried") << -30.0f << 5;
    }
    void silenceIsNotRetried() {
        QFETCH(float, noSpeechLogit);
        QFETCH(int, fallbacks);
        // Both the letter and end-of-text are unsure, so the log-probability checks fail on each
        // attempt. Whether that leads to retries depends on the no-speech logit alone: 30 gives a
        // probability near 1, -30 one near 0.
        auto script = [&](int attempt, const Tokens& sampled) {
            if (attempt >= 0)
                return says({text("a")}, unsure)(attempt, sampled);
            auto row = flat();
            row[std::size_t(tiny().specials.noSpeech)] = noSpeechLogit;
            return row;
        };
        QCOMPARE(run(script, samplesOptions()).fallbacks, fallbacks);
    }

    void thresholdsOff() {
        auto options = samplesOptions();
        options.logProbThreshold.reset();
        options.firstTokenLogProbThreshold.reset();
        options.compressionRatioThreshold.reset();
        // The same unsure answers cause five fallbacks with the default thresholds, as in the test
        // above. An unset threshold switches its check off.
        const auto result = run(says({text("a")}, unsure), options);
        QCOMPARE(result.fallbacks, 0);
    }

    void samplingDrawsFromTopK() {
        // Above temperature 0 the sixth-best token is never drawn, however flat the top is.
        auto options = samplesOptions();
        options.temperature = 1.0f;
        options.sampleLength = 200;
        // Drawing evenly among five tokens gives each a log-probability near -1.6, which would
        // fail the default thresholds, and random letters from so small a set may also compress
        // too well.
        options.logProbThreshold.reset();
        options.firstTokenLogProbThreshold.reset();
        options.compressionRatioThreshold.reset();
        const Tokens top{text("a"), text("b"), text("c"), text("d"), text("e")};
        const int sixth = text("f");
        auto script = [&](int attempt, const Tokens&) {
            auto row = flat(-100);
            if (attempt < 0)
                return flat();
            for (int t : top)
                row[std::size_t(t)] = 1;
            // Almost level with the top five, so a decoder drawing from six would hit it about
            // once in six draws. Missing it 200 times by luck has a chance near 1e-16, which keeps
            // this test from passing by accident.
            row[std::size_t(sixth)] = 0.999f;
            return row;
        };
        const auto result = run(script, options);
        // End-of-text sits at -100 and outside the top five, so the sample length is what stops
        // the loop.
        QCOMPARE(int(result.tokens.size()), 200);
        QSet<int> seen(result.tokens.begin(), result.tokens.end());
        QCOMPARE(seen, QSet<int>(top.begin(), top.end()));
        // The same seed draws the same tokens.
        QCOMPARE(run(script, options).tokens, result.tokens);
    }

    void sampleLength_data() {
        QTest::addColumn<int>("sampleLength");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("expected");
        QTest::newRow("224 tokens at most") << 224 << 448 << 224;
        // The prompt takes 4 of the 32 positions, which leaves 28 for sampled tokens.
        QTest::newRow("the decoder's positions run out first") << 224 << 32 << 32 - 4;
    }
    void sampleLength() {
        QFETCH(int, sampleLength);
        QFETCH(int, capacity);
        QFETCH(int, expected);
        auto options = samplesOptions();
        options.sampleLength = sampleLength;
        // A long run of "a" would fail the compression check and be retried. Its log-probabilities
        // are near 0, so the other two thresholds can stay on.
        options.compressionRatioThreshold.reset();
        ScriptedLogits source([](int, const Tokens&) { return sure(text("a")); }, capacity);
        WindowDecoder decoder(*tiny().tokenizer, tiny().specials, options);
        const auto result = decoder.decode(source, std::string("en"));
        QCOMPARE(int(result.tokens.size()), expected);
        QVERIFY(source.position() <= capacity);
    }

    // Suppression: what the decoder would like most, and what it must take instead.
    void suppression_data() {
        QTest::addColumn<bool>("timestamps");
        QTest::addColumn<bool>("suppressBlank");
        QTest::addColumn<Tokens>("preferred"); // best first
        QTest::addColumn<int>("expected");
        const int a = text("a");
        // Token 1 is in the fixture's suppress list, which specialTokensOfTheTokenizer checks. In
        // these rows the second choice is the one that must come out once the first is ruled out.
        QTest::newRow("checkpoint's suppress list") << false << false << Tokens{1, a} << a;
        QTest::newRow("task token") << false << false << Tokens{special("<|transcribe|>"), a} << a;
        QTest::newRow("no-speech token") << false << false << Tokens{tiny().specials.noSpeech, a} << a;
        QTest::newRow("timestamps off: no timestamp tokens") << false << false << Tokens{ts(0.2), a} << a;
        QTest::newRow("blank allowed at the start when suppress blank is off")
            << false << false << Tokens{tiny().specials.blank, a} << tiny().specials.blank;
        QTest::newRow("blank suppressed at the start when on")
            << false << true << Tokens{tiny().specials.blank, a} << a;
        QTest::newRow("timestamps on: the first token is a timestamp")
            << true << false << Tokens{a, ts(0.1)} << ts(0.1);
        QTest::newRow("timestamps on: never no-timestamps")
            << true << false << Tokens{special("<|notimestamps|>"), ts(0.0)} << ts(0.0);
    }
    void suppression() {
        QFETCH(bool, timestamps);
        QFETCH(bool, suppressBlank);
        QFETCH(Tokens, preferred);
        QFETCH(int, expected);
        auto options = samplesOptions();
        options.withoutTimestamps = !timestamps;
        options.suppressBlank = suppressBlank;
        auto script = [&](int attempt, const Tokens& sampled) {
            // Just the first sampled token is under test. Ending right after it keeps the result
            // short, and the answer to the start token gives no-speech almost no probability.
            if (attempt < 0 || !sampled.empty())
                return sure(tiny().specials.endOfText);
            return ranked(preferred);
        };
        const auto result = run(script, options);
        // Guards front() below, which is undefined on an empty vector.
        QVERIFY(!result.tokens.empty());
        QCOMPARE(result.tokens.front(), expected);
    }

    // Timestamp rules on what was sampled so far: the scripted decoder always prefers `wanted`.
    void timestampRules_data() {
        QTest::addColumn<Tokens>("before");
        QTest::addColumn<Tokens>("wanted");
        QTest::addColumn<int>("expected");
        const int a = text("a"), b = text("b");
        const int eot = tiny().specials.endOfText;
        // The timestamp at 0.2 closes a segment, so text may not follow directly: "b" is preferred
        // but ruled out. The next row has the same start and shows that ending there is allowed.
        QTest::newRow("after text and a timestamp: a timestamp or the end")
            << Tokens{ts(0), a, ts(0.2)} << Tokens{b, ts(0.3)} << ts(0.3);
        QTest::newRow("after text and a timestamp: the end is allowed")
            << Tokens{ts(0), a, ts(0.2)} << Tokens{b, eot} << eot;
        // The second 0.2 opens a new segment, which now needs text, so the preferred timestamp is
        // skipped for "b".
        QTest::newRow("after a pair of timestamps: no third")
            << Tokens{ts(0), a, ts(0.2), ts(0.2)} << Tokens{ts(0.3), b} << b;
        QTest::newRow("timestamps never go back")
            << Tokens{ts(0), a, ts(0.2), ts(0.2), b} << Tokens{ts(0.1), ts(0.3)} << ts(0.3);
        // A closing time equal to the opening one would make an empty segment, so 0.2 is refused.
        // After a closing timestamp, as in the next row, the same value is allowed because it
        // opens a new segment.
        QTest::newRow("a segment never ends where it began")
            << Tokens{ts(0.2), a} << Tokens{ts(0.2), ts(0.3)} << ts(0.3);
        QTest::newRow("the next segment may start where the last ended")
            << Tokens{ts(0), a, ts(0.2)} << Tokens{ts(0.2), b} << ts(0.2);
        // An empty `wanted` selects the special row built in the test in place of a ranking.
        QTest::newRow("timestamps together likelier than any text: a timestamp")
            << Tokens{ts(0), a} << Tokens{} << ts(0.3);
    }
    void timestampRules() {
        QFETCH(Tokens, before);
        QFETCH(Tokens, wanted);
        QFETCH(int, expected);
        auto options = samplesOptions();
        options.withoutTimestamps = false;
        auto script = [&](int attempt, const Tokens& sampled) {
            if (attempt < 0)
                return flat();
            // Replays `before` token by token. The lead of 30 logits keeps a text token ahead even
            // of all timestamps added together, so the sum rule does not disturb the replay.
            if (sampled.size() < before.size())
                return sure(before[sampled.size()]);
            if (sampled.size() > before.size())
                return sure(tiny().specials.endOfText);
            if (wanted.empty()) {
                // "b" is the best single token, but the timestamps hold more probability together.
                auto row = flat(-50);
                row[std::size_t(text("b"))] = 1;
                // Ten timestamps, 0.30 to 0.48, at logit 0 weigh 10 together against e^1 = 2.7 for
                // "b". Text is then ruled out, and the earliest of the equal timestamps is
                // expected.
                for (int t = ts(0.3); t < ts(0.5); ++t)
                    row[std::size_t(t)] = 0;
                return row;
            }
            return ranked(wanted);
        };
        const auto result = run(script, options);
        QVERIFY(result.tokens.size() >= before.size());
        // Confirms that the rules let the whole prefix through; otherwise the token compared below
        // would sit at the wrong place.
        QCOMPARE(Tokens(result.tokens.begin(), result.tokens.begin() + std::ptrdiff_t(before.size())),
                 before);
        // End-of-text is not stored in the result, so a result no longer than the prefix means the
        // decoder chose to end.
        const int next =
            result.tokens.size() > before.size() ? result.tokens[before.size()] : tiny().specials.endOfText;
        QCOMPARE(next, expected);
    }

    void maxInitialTimestamp() {
        auto options = samplesOptions();
        options.withoutTimestamps = false;
        auto script = [](int attempt, const Tokens& sampled) {
            if (attempt < 0 || !sampled.empty())
                return sure(tiny().specials.endOfText);
            auto row = flat(-50);
            row[std::size_t(ts(0.4))] = 20;
            row[std::size_t(ts(0.1))] = 10;
            return row;
        };
        QCOMPARE(run(script, options).tokens.front(), ts(0.4)); // none: any first timestamp
        // The limit is in seconds and rules out 0.4 although it leads by ten logits; 0.1 is the
        // best first timestamp left.
        options.maxInitialTimestamp = 0.2f;
        QCOMPARE(run(script, options).tokens.front(), ts(0.1));
    }

    // Tokens of a window with timestamps as segments, and how far the next window starts.
    void segments_data() {
        QTest::addColumn<Tokens>("tokens");
        QTest::addColumn<QStringList>("expected"); // "start-end:text"
        QTest::addColumn<float>("consumed");
        const int a = text("a"), b = text("b");
        // The window starts at 10 s and lasts 5 s, so token times are shifted by 10 in the
        // segments, while `consumed` counts from the window's start: 0.4, not 10.4.
        QTest::newRow("ending in a pair: go on from the last closing timestamp")
            << Tokens{ts(0), a, ts(0.2), ts(0.2), b, ts(0.4), ts(0.4)}
            << QStringList{"10.00-10.20:a", "10.20-10.40:b"} << 0.4f;
        // A lone closing timestamp at the end means nothing more was heard after it, so the next
        // window starts a full 5 s on instead of at 0.4.
        QTest::newRow("single timestamp ending: whole window")
            << Tokens{ts(0), a, ts(0.2), ts(0.3), b, ts(0.4)} << QStringList{"10.00-10.20:a", "10.30-10.40:b"}
            << 5.0f;
        // "b" has no closing time, so it is left out of the segments. The next window starts at
        // 0.2, where the last complete segment closed, and covers that audio again.
        QTest::newRow("open last segment: decode again from its start")
            << Tokens{ts(0), a, ts(0.2), ts(0.3), b} << QStringList{"10.00-10.20:a"} << 0.2f;
        // Without two timestamps in a row there is nothing to split at, so both letters share one
        // segment. Its end is 10 + 18 * 0.02 = 10.36.
        QTest::newRow("no timestamp pair: one segment up to the last timestamp")
            << Tokens{ts(0), a, b, ts(0.36)} << QStringList{"10.00-10.36:ab"} << 5.0f;
        QTest::newRow("no timestamps: one segment over the window")
            << Tokens{a, b} << QStringList{"10.00-15.00:ab"} << 5.0f;
    }
    void segments() {
        QFETCH(Tokens, tokens);
        QFETCH(QStringList, expected);
        QFETCH(float, consumed);
        const auto options = samplesOptions();
        WindowDecoder decoder(*tiny().tokenizer, tiny().specials, options);
        // No valid result is negative, so a call that fails to set it is caught below.
        float moved = -1;
        const auto segments = decoder.segments(tokens, 10.0f, 5.0f, moved);
        QStringList got;
        // Two decimals are enough for steps of 0.02 s and hide the rounding error of adding 10 in
        // float.
        for (const auto& s : segments)
            got << QString::asprintf("%.2f-%.2f:%s", s.start, s.end, s.text.c_str());
        QCOMPARE(got, expected);
        QVERIFY(std::abs(moved - consumed) < 1e-4f);
    }

    void specialTokensOfTheTokenizer() {
        const auto& s = tiny().specials;
        QCOMPARE(s.endOfText, special("<|endoftext|>"));
        // From 0.00 to 0.50 there are 0.50 / 0.02 + 1 = 26 tokens, so timestampEnd is one past the
        // last timestamp.
        QCOMPARE(s.timestampEnd - s.timestampBegin, 26); // <|0.00|> to <|0.50|>
        QCOMPARE(int(s.languages.size()), 8);
        // An unknown token gives no value, and the empty fallback turns that into a failed
        // comparison instead of an exception.
        QCOMPARE(s.languageOf(special("<|ja|>")).value_or(""), std::string("ja"));
        QCOMPARE(s.suppress, (std::vector<int>{1, 2, 7, 14}));
    }
};

QTEST_APPLESS_MAIN(TestWhisperDecoding)
#include "tst_whisper_decoding.moc"
