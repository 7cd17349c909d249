/*
 * Runs the speech model against stored reference tensors stage by stage: log-mel spectrogram,
 * encoder, then the decoder stepped token by token, with checkpoints in f32, f16 and bf16. Small
 * helpers load the tiny checkpoint and turn reference tensors into the model's own types, so that
 * a stage can be tested on reference input instead of the output of the stage before it. Tests of
 * loading copy a checkpoint into a temporary directory, damage or edit the copy, and then check
 * the error or the weights that result. Others pin down rules of use: what rewinding a session
 * does, that sessions on several threads may share one model, and that scratch memory used before
 * does not change a result. Test functions with a _data partner run once per row of its table, and
 * the column types and names there must match the QFETCH lines.
 */
#include "whisper/whisper_fixture.h"

#include "whisper/Kernels.h"
#include "whisper/LargeMemory.h"
#include "whisper/Parallel.h"
#include "whisper/Weights.h"
#include "whisper/Model.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <random>
#include <thread>

using whisper::Error;

// Qt Test carries table columns as QVariant values, so the enums used as column types are declared
// as metatypes, at global scope and ahead of their first use in addColumn and QFETCH.
Q_DECLARE_METATYPE(Error::Kind)
Q_DECLARE_METATYPE(whisper::Storage)

namespace {

// Against the float64 reference: fp32 everywhere, and with the decoder's cross-attention keys and values in
// f16 (the tiny checkpoint's weights are exact in 16 bits, so that rounding is what the half path adds).
constexpr double tolerance = 1e-4;
constexpr double halfTolerance = 5e-4;

// The dtype picks the checkpoint directory, "f16" giving "tiny-f16", while half chooses how the
// decoder's matrices are held after loading. The two are independent: an f16 checkpoint with half
// false is widened to fp32.
std::shared_ptr<const whisper::Model> loadTiny(const QString& dtype, int threads, bool half = true) {
    whisper::Options options;
    options.threads = threads;
    options.halfPrecisionDecoder = half;
    return whisper::Model::load(fixture::path("tiny-" + dtype).toStdString(), options);
}

// The reference tensor is laid out as [bins, frames]. Both sizes are read before the data is moved
// out of it.
whisper::MelSpectrogram referenceMel() {
    auto t = fixture::reference("mel80");
    whisper::MelSpectrogram mel;
    mel.bins = int(t.shape[0]);
    mel.frames = int(t.shape[1]);
    mel.data = std::move(t.data);
    return mel;
}

// Stands in for the encoder in decoder tests, so that a decoder comparison does not also carry the
// encoder's rounding error. The braces evaluate left to right, so the shape is read before the
// data is moved.
whisper::AudioFeatures referenceAudio() {
    auto t = fixture::reference("encoder");
    return {int(t.shape[0]), int(t.shape[1]), std::move(t.data)};
}

// Row r of a [tokens, vocabulary] tensor starts at r * vocab. The span points into the tensor,
// which must therefore outlive it.
std::span<const float> logitsRow(const fixture::Tensor& logits, int row) {
    const auto vocab = std::size_t(logits.shape[1]);
    return std::span<const float>(logits.data).subspan(std::size_t(row) * vocab, vocab);
}

// Edits the top-level object of a JSON file in place; Truncate matters because the new text may be
// shorter than the old. A QVERIFY that fails here returns from this helper only: the test is
// marked as failed, but its caller carries on.
void rewriteJson(const QString& file, const std::function<void(QJsonObject&)>& edit) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    edit(o);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(o).toJson());
}

} // namespace

class TestWhisperModel : public QObject {
    Q_OBJECT
private slots:
    void logMelMatchesReference_data() {
        QTest::addColumn<int>("bins");
        QTest::newRow("80 bins") << 80;
        QTest::newRow("128 bins (large-v3)") << 128;
    }
    void logMelMatchesReference() {
        QFETCH(int, bins);
        const auto signal = fixture::reference("signal");
        // Reference data exists here for two sizes: a bins value other than 80 picks the 128-bin
        // tensor, so a new row in the table needs its own reference as well.
        const auto expected = fixture::reference(bins == 80 ? "mel80" : "mel128");
        whisper::ThreadPool pool(3);
        const auto mel = whisper::LogMel(bins).compute(signal.data, pool);
        QCOMPARE(mel.bins, bins);
        QCOMPARE(mel.frames, 3000);
        const double error = fixture::relativeError(mel.data, expected.data);
        QVERIFY2(error < tolerance, qPrintable(QString::number(error)));
    }

    // The frame count goes up in whole windows of 30 s. 480000 samples make 3000 frames, 160
    // samples a frame, and a single sample more opens a second window, padded out to 6000 frames.
    void logMelWindows_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("frames");
        QTest::newRow("empty input is one padded window") << 0 << 3000;
        QTest::newRow("exactly 30 s") << 480000 << 3000;
        QTest::newRow("one sample over 30 s") << 480001 << 6000;
    }
    void logMelWindows() {
        QFETCH(int, samples);
        QFETCH(int, frames);
        whisper::ThreadPool pool(2);
        // Silence: every value sits at the floor, log10(1e-10) scaled: (-10 + 4) / 4.
        const auto mel = whisper::LogMel(80).compute(std::vector<float>(std::size_t(samples), 0.0f), pool);
        QCOMPARE(mel.frames, frames);
        QCOMPARE(mel.data.size(), std::size_t(80) * frames);
        // Exact equality is meant: -1.5 has an exact float representation, and padding and silent
        // samples must come out the same.
        QVERIFY(std::all_of(mel.data.begin(), mel.data.end(), [](float v) { return v == -1.5f; }));
    }

    // One second of a 1000 Hz tone leaves the remaining 29 s of the window as padding, so the
    // spectrogram holds both a strong peak and silence. Without the clamp relative to the peak,
    // the silence would sit at the absolute floor and the difference would be larger than 2.
    void logMelClampsEightBelowPeak() {
        whisper::ThreadPool pool(2);
        std::vector<float> tone(16000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(std::sin(2 * M_PI * 1000.0 * double(i) / 16000));
        const auto mel = whisper::LogMel(80).compute(tone, pool);
        const auto [low, high] = std::minmax_element(mel.data.begin(), mel.data.end());
        // The padded silence is lifted to the floor, exactly 8 (in log10 units, 2 after scaling) below the
        // peak.
        QCOMPARE(*high - *low, 2.0f);
    }

    // The normaliser of every sampled token's log-probability, against exp and a sum in double.
    void logSumExpMatchesExactSum_data() {
        QTest::addColumn<std::vector<float>>("row");
        // The fixed seed makes the row the same on each run, so a failure can be reproduced.
        std::mt19937 random(7);
        std::normal_distribution<float> spread(0, 4);
        std::vector<float> vocabulary(51865);
        for (float& v : vocabulary)
            v = spread(random);
        auto suppressed = vocabulary;
        // Suppressed tokens have a logit of minus infinity, whose exponential is 0. Only the first
        // 100 entries may contribute to the sum.
        std::fill(suppressed.begin() + 100, suppressed.end(), -INFINITY);
        QTest::newRow("a whole vocabulary of logits") << vocabulary;
        QTest::newRow("most entries suppressed") << suppressed;
        // With its peak of 2 taken out, the terms are exp(-5.5), 1 and exp(-1.75), which add up to
        // about 1.1779; the result is 2 + log(1.1779), about 2.1637.
        QTest::newRow("fewer entries than one vector") << std::vector<float>{-3.5f, 2.0f, 0.25f};
        // exp(-1000) underflows to 0 even in double, so the expected result is log(0 + 1 + 1),
        // about 0.6931.
        QTest::newRow("one entry far below the rest") << std::vector<float>{-1000.0f, 0.0f, 0.0f};
    }
    void logSumExpMatchesExactSum() {
        QFETCH(std::vector<float>, row);
        // Taking the peak out first keeps each exponential at or below 1, so the sum cannot
        // overflow, and adding it back after the logarithm restores the scale. The row must not be
        // empty, since the maximum is dereferenced.
        const float peak = *std::max_element(row.begin(), row.end());
        double sum = 0;
        for (float v : row)
            sum += std::exp(double(v) - peak);
        const double expected = peak + std::log(sum);
        const double actual = whisper::kernels::logSumExp(row.data(), int(row.size()));
        QVERIFY2(std::fabs(actual - expected) < 1e-6,
                 qPrintable(QString::number(actual, 'g', 12) + " != " + QString::number(expected, 'g', 12)));
    }

    // The log of an empty sum is minus infinity. These cases are kept out of the table above
    // because its formula breaks down on them: with a peak of minus infinity, the difference of
    // two infinities is NaN, and an empty row has no peak at all.
    void logSumExpOfNothingLikely() {
        const std::vector<float> row(300, -INFINITY);
        QCOMPARE(whisper::kernels::logSumExp(row.data(), int(row.size())), -double(INFINITY));
        QCOMPARE(whisper::kernels::logSumExp(row.data(), 0), -double(INFINITY));
    }

    // The rows cross the checkpoint's type with the decoder's precision. The first two differ only
    // in the thread count, which shows that splitting the work does not push the result past the
    // tolerance.
    void forwardMatchesReference_data() {
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("half");
        QTest::newRow("f32, one thread, fp32 decoder") << "f32" << 1 << false;
        QTest::newRow("f32, four threads, fp32 decoder") << "f32" << 4 << false;
        QTest::newRow("f32 rounded to f16 at load") << "f32" << 4 << true;
        QTest::newRow("f16 used as stored") << "f16" << 3 << true;
        QTest::newRow("bf16 used as stored") << "bf16" << 3 << true;
        QTest::newRow("f16 widened at load") << "f16" << 3 << false;
        QTest::newRow("bf16 widened at load") << "bf16" << 2 << false;
    }
    void forwardMatchesReference() {
        QFETCH(QString, dtype);
        QFETCH(int, threads);
        QFETCH(bool, half);
        const auto model = loadTiny(dtype, threads, half);
        // Only the decoder gets the wider limit. The encoder stays in fp32 whatever half says, so
        // it is held to the strict one in each row.
        const double decoderTolerance = half ? halfTolerance : tolerance;
        QCOMPARE(model->threads(), threads);
        const auto audio = model->encode(referenceMel(), 0);
        const auto expectedAudio = fixture::reference("encoder");
        QCOMPARE(audio.positions, 1500);
        QCOMPARE(audio.width, 64);
        double error = fixture::relativeError(audio.data, expectedAudio.data);
        QVERIFY2(error < tolerance, qPrintable("encoder " + QString::number(error)));

        // The prompt in one step, then one token at a time through the cache.
        const auto tokens = fixture::referenceTokens();
        const int prefix = fixture::referencePrefix();
        const auto expected = fixture::reference("logits");
        whisper::DecoderSession session(model, referenceAudio());
        // A step over several tokens returns the logits of its last token only. After a prompt of
        // 3 tokens they are therefore compared with row 2, hence prefix - 1.
        auto logits = session.step(std::span(tokens).first(std::size_t(prefix)));
        error = fixture::relativeError(logits, logitsRow(expected, prefix - 1));
        QVERIFY2(error < decoderTolerance, qPrintable("prompt " + QString::number(error)));
        // Token i is fed at position i, with the earlier tokens present only in the session's
        // cache, and must give row i. An error in appending to the cache shows up from the first
        // single-token step on.
        for (std::size_t i = std::size_t(prefix); i < tokens.size(); ++i) {
            logits = session.step(std::span(tokens).subspan(i, 1));
            error = fixture::relativeError(logits, logitsRow(expected, int(i)));
            QVERIFY2(error < decoderTolerance,
                     qPrintable("token " + QString::number(i) + ": " + QString::number(error)));
        }
        QCOMPARE(session.position(), int(tokens.size()));
    }

    // Greedy decoding after the prompt picks the reference's tokens in every dtype and decoder precision.
    void greedyTokensMatchReference_data() {
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<bool>("half");
        for (const char* dtype : {"f32", "f16", "bf16"}) {
            QTest::addRow("%s, 16-bit decoder", dtype) << QString(dtype) << true;
            QTest::addRow("%s, fp32 decoder", dtype) << QString(dtype) << false;
        }
    }
    void greedyTokensMatchReference() {
        QFETCH(QString, dtype);
        QFETCH(bool, half);
        const auto model = loadTiny(dtype, 4, half);
        const auto prompt = fixture::referenceTokens();
        const auto greedy = fixture::referenceGreedy();
        const auto expected = fixture::reference("greedy_logits");
        // Row i of the reference holds the logits from which greedy token i was chosen, so there
        // must be as many rows as tokens.
        QCOMPARE(expected.shape[0], qint64(greedy.size()));
        whisper::DecoderSession session(model, referenceAudio());
        auto logits = session.step(std::span(prompt).first(std::size_t(fixture::referencePrefix())));
        std::vector<int> tokens;
        double worst = 0;
        // The logits are compared before a token is chosen from them, so row 0 belongs to the
        // prompt. The last step only feeds the final token, and its logits are not compared.
        // Prompt and greedy tokens together must fit the decoder's text positions.
        for (std::size_t i = 0; i < greedy.size(); ++i) {
            worst = std::max(worst, fixture::relativeError(logits, logitsRow(expected, int(i))));
            // On a tie max_element returns the first maximum, so the lowest token id wins.
            const int token = int(std::max_element(logits.begin(), logits.end()) - logits.begin());
            tokens.push_back(token);
            // The model's own choice is fed back, not the reference's. One wrong token would thus
            // change the logits that follow, which is why the worst error is judged only after the
            // tokens have been compared.
            logits = session.step(std::span(&token, 1));
        }
        QCOMPARE(tokens, greedy);
        QVERIFY2(worst < (half ? halfTolerance : tolerance), qPrintable(QString::number(worst)));
        qInfo("largest relative difference of the logits: %.3g", worst);
    }

    // Which matrices are held in 16 bits, and in which format.
    void decoderStorage_data() {
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<bool>("half");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<whisper::Storage>("expected");
        QTest::newRow("f32 checkpoint rounds to f16") << "f32" << true << "" << whisper::Storage::f16;
        QTest::newRow("f16 checkpoint stays f16") << "f16" << true << "" << whisper::Storage::f16;
        QTest::newRow("bf16 checkpoint stays bf16") << "bf16" << true << "" << whisper::Storage::bf16;
        QTest::newRow("fp32 decoder asked for") << "bf16" << false << "" << whisper::Storage::f32;
        // One value too large for f16 makes its matrix fall back to bf16, which has the exponent
        // range of fp32 and pays for it with fewer mantissa bits.
        QTest::newRow("f32 weight beyond the f16 range") << "f32" << true << "huge" << whisper::Storage::bf16;
    }
    void decoderStorage() {
        QFETCH(QString, dtype);
        QFETCH(bool, half);
        QFETCH(QString, damage);
        QFETCH(whisper::Storage, expected);
        QTemporaryDir dir;
        fixture::copyModel(dtype, dir.path());
        constexpr float huge = 1048576.0f; // 2^20: past the f16 range, exact in bf16
        if (damage == "huge") {
            auto entries = fixture::readEntries(dir.filePath("model.safetensors"));
            // The byte offset assumes 4-byte elements, so this damage goes only with the f32
            // checkpoint. Element 1 of row 0 is read back through matrixRow further down.
            for (auto& e : entries)
                if (e.name == "model.decoder.layers.1.fc2.weight")
                    std::memcpy(e.data.data() + 4, &huge, 4); // element [0, 1]
            fixture::writeEntries(dir.filePath("model.safetensors"), entries);
        }
        whisper::Options options;
        options.threads = 1;
        options.halfPrecisionDecoder = half;
        const auto model = whisper::Model::load(dir.path().toStdString(), options);
        const auto& w = model->weights();
        const auto& fc2 = w.decoderLayers[1].fc2;
        QCOMPARE(fc2.storage, expected);
        // The format is chosen matrix by matrix: with the huge value in layer 1's fc2, the
        // undamaged matrices still go to f16.
        QCOMPARE(w.decoderLayers[0].self.q.storage, damage.isEmpty() ? expected : whisper::Storage::f16);
        QCOMPARE(w.logits.storage, damage.isEmpty() ? expected : whisper::Storage::f16);
        if (half) {
            // One block, whatever the checkpoint's type (in large pages from 2 MiB on, which this small model
            // does not reach): the matrices follow one another in the order they were loaded.
            QCOMPARE(w.decoderLayers[0].self.q.half,
                     w.tokenEmbedding.half + std::size_t(w.tokenEmbedding.out) * w.tokenEmbedding.in);
            // Each matrix takes out * in elements and the next starts right after it, without
            // padding. For layer 1 only the order is checked, since other matrices may lie
            // between.
            const auto& first = w.decoderLayers[0].self;
            QCOMPARE(first.k.half, first.q.half + std::size_t(first.q.out) * first.q.in);
            QVERIFY(w.decoderLayers[1].self.q.half > w.decoderLayers[0].fc2.half);
        }
        // The encoder always stays in fp32, for sgemm.
        QCOMPARE(w.encoderLayers[0].fc1.storage, whisper::Storage::f32);
        QVERIFY(w.encoderLayers[0].fc1.weight);
        std::vector<float> row(std::size_t(fc2.in));
        // Expands row 0 of the stored matrix to floats, whichever format holds it.
        whisper::kernels::matrixRow(fc2, 0, row.data());
        if (damage == "huge")
            QCOMPARE(row[1], huge);
        // Had the huge value been rounded to f16, it would have become infinite, as 65504 is the
        // largest finite f16 value.
        QVERIFY(std::all_of(row.begin(), row.end(), [](float v) { return std::isfinite(v); }));
    }

    // Rewinding to 3 must drop the cached entries of the detour, so that the remaining tokens land
    // on positions 3 and up. The last row of logits depends on the tokens before it, so leftovers
    // of the detour would show there.
    void rewindReplaysFromThePrompt() {
        const auto model = whisper::Model::load(fixture::path("tiny-f32").toStdString(), {2});
        const auto tokens = fixture::referenceTokens();
        const auto expected = fixture::reference("logits");
        whisper::DecoderSession session(model, referenceAudio());
        session.step(std::span(tokens).first(3));
        session.step(std::vector<int>{0, 1, 2}); // a detour that must leave no trace
        session.rewind(3);
        const auto logits = session.step(std::span(tokens).subspan(3));
        QVERIFY(fixture::relativeError(logits, logitsRow(expected, int(tokens.size()) - 1)) < tolerance);
        // The session now stands at tokens.size(), and a rewind may not go forward past the
        // current position.
        QVERIFY_THROWS_EXCEPTION(Error, session.rewind(int(tokens.size()) + 1));
    }

    // The working memory a model keeps from window to window: a window encoded and decoded on memory that
    // other windows (the second of a longer spectrogram among them) used before gives, to the bit, what it
    // gives on a fresh model; and once the first window has run, later ones allocate nothing more.
    void reusedScratchGivesWhatFreshMemoryGives_data() {
        QTest::addColumn<bool>("half");
        QTest::newRow("16-bit decoder: keys and values in scratch too") << true;
        QTest::newRow("fp32 decoder") << false;
    }
    void reusedScratchGivesWhatFreshMemoryGives() {
        QFETCH(bool, half);
        const auto tokens = fixture::referenceTokens();
        // One whole pass over a window: encode, open a session, decode all tokens in one step. The
        // logits are copied out while the session is still alive, and the encoder's output is
        // returned for a comparison by value.
        auto run = [&](const std::shared_ptr<const whisper::Model>& model, const whisper::MelSpectrogram& mel,
                       int window, std::vector<float>* logits) {
            auto audio = model->encode(mel, window);
            whisper::DecoderSession session(model, audio);
            const auto last = session.step(tokens);
            if (logits)
                logits->assign(last.begin(), last.end());
            return audio.data;
        };
        std::vector<float> freshLogits, reusedLogits;
        // The baseline comes from a model of its own that has run nothing else, so its scratch
        // memory has not been used by another window.
        const auto fresh = run(loadTiny("f32", 3, half), referenceMel(), 0, &freshLogits);

        const auto model = loadTiny("f32", 3, half);
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0, 0.1f);
        // One and a half windows are padded to two, so window 1 exists and is partly noise, partly
        // padding. That leaves contents in the scratch memory which differ from those of the
        // reference window.
        std::vector<float> samples(std::size_t(whisper::windowSamples) * 3 / 2);
        for (float& value : samples)
            value = noise(random);
        const auto other = model->logMel(samples);
        run(model, other, 0, nullptr);
        // The count is taken after the first window, which is allowed to allocate. The later
        // windows must leave it unchanged.
        const std::size_t made = model->scratch().blocksMade();
        QVERIFY(made > 0);
        run(model, other, 1, nullptr);
        const auto reused = run(model, referenceMel(), 0, &reusedLogits);
        // Vector equality rather than a tolerance: the thread count and precision match the
        // baseline's, so a difference can only come from state left over in the reused model.
        QVERIFY(reused == fresh);
        QVERIFY(reusedLogits == freshLogits);
        QCOMPARE(model->scratch().blocksMade(), made);
        QVERIFY(model->scratch().heldBytes() > 0);
    }

    // Four threads each run three rounds of encoding and decoding on one model with its single
    // thread pool. Each round has its own session, because the cache and the position belong to
    // the session; only the model is shared.
    void concurrentSessionsShareOneModel() {
        const auto model = whisper::Model::load(fixture::path("tiny-f32").toStdString(), {3});
        const auto tokens = fixture::referenceTokens();
        const auto expected = fixture::reference("logits");
        const auto mel = referenceMel();
        // Each thread writes its own element, so no lock is needed. Starting from infinity, an
        // element that was never written fails the final check.
        std::vector<double> errors(4, INFINITY);
        std::vector<std::thread> threads;
        // The index is captured by value because the loop goes on changing t while the threads
        // run.
        for (std::size_t t = 0; t < errors.size(); ++t)
            threads.emplace_back([&, t] {
                double worst = 0;
                for (int round = 0; round < 3; ++round) {
                    const auto audio = model->encode(mel, 0);
                    whisper::DecoderSession session(model, audio);
                    std::span<const float> logits;
                    for (int token : tokens)
                        logits = session.step(std::span(&token, 1));
                    // After the last token the logits belong to the last row. Row 7 thus fixes the
                    // length of the reference at eight tokens.
                    worst = std::max(worst, fixture::relativeError(logits, logitsRow(expected, 7)));
                }
                errors[t] = worst;
            });
        // Joining comes before the errors are read, and the checks run on the test's own thread,
        // since a failing QVERIFY merely returns from the function it stands in.
        for (auto& t : threads)
            t.join();
        for (double e : errors)
            QVERIFY2(e < tolerance, qPrintable(QString::number(e)));
    }

    void decoderRejectsBadInput_data() {
        QTest::addColumn<std::vector<int>>("tokens");
        QTest::addColumn<QString>("message");
        QTest::newRow("no tokens") << std::vector<int>{} << "no tokens to decode";
        QTest::newRow("negative id") << std::vector<int>{-1} << "token -1 is not in the vocabulary";
        QTest::newRow("id past the vocabulary")
            << std::vector<int>{314} << "token 314 is not in the vocabulary";
        // The ids are valid here, so only the length, 33 against 32 positions, can cause the
        // error.
        QTest::newRow("more than the text positions")
            << std::vector<int>(33, 1) << "the decoder holds at most 32 tokens";
    }
    void decoderRejectsBadInput() {
        QFETCH(std::vector<int>, tokens);
        QFETCH(QString, message);
        const auto model = whisper::Model::load(fixture::path("tiny-f32").toStdString(), {1});
        whisper::DecoderSession session(model, referenceAudio());
        // Caught by hand rather than with QVERIFY_THROWS_EXCEPTION, because both the kind and the
        // exact message are checked.
        try {
            session.step(tokens);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::invalidArgument);
            QCOMPARE(QString::fromStdString(e.what()), message);
        }
        // A rejected step must leave the session as it was, without having taken in part of the
        // tokens.
        QCOMPARE(session.position(), 0);
    }

    void encoderRejectsAnotherMelSize() {
        const auto model = whisper::Model::load(fixture::path("tiny-f32").toStdString(), {1});
        whisper::ThreadPool pool(1);
        // An empty input still gives one padded window, so the 128 bins are what encode() objects
        // to: the tiny model expects 80.
        const auto mel = whisper::LogMel(128).compute({}, pool);
        QVERIFY_THROWS_EXCEPTION(Error, model->encode(mel, 0));
        // Here the bins are right but the window is not: one window of silence has index 0 only.
        QVERIFY_THROWS_EXCEPTION(Error, model->encode(model->logMel({}), 1));
    }

    void readsGenerationConfig() {
        const auto model = whisper::Model::load(fixture::path("tiny-f32").toStdString(), {1});
        const auto& g = model->generation();
        QCOMPARE(g.decoderStartTokenId, 273);
        QCOMPARE(g.eosTokenId, 272);
        QCOMPARE(g.noTimestampsTokenId, 287);
        QCOMPARE(g.prevSotTokenId, 285);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(g.suppressTokens, (std::vector<int>{1, 2, 7, 14}));
        QCOMPARE(g.beginSuppressTokens, (std::vector<int>{220, 272}));
        QCOMPARE(g.langToId.size(), std::size_t(8));
        QCOMPARE(g.langToId.at("<|en|>"), 274);
        QCOMPARE(g.taskToId.at("transcribe"), 283);
        QVERIFY(g.isMultilingual);
        QCOMPARE(model->config().nMels, 80);
        QCOMPARE(model->config().maxTargetPositions, 32);
    }

    // The damage string selects a branch in loadErrors(), so a new row needs a branch there too;
    // an unknown string would leave the copy intact and end in QFAIL. The message need only be a
    // part of the real one, which lets a row leave out the name of the tensor that happens to be
    // cut.
    void loadErrors_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<Error::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no config.json")
            << "remove config.json" << Error::Kind::missingFile << "config.json is missing";
        QTest::newRow("no generation_config.json")
            << "remove generation_config.json" << Error::Kind::missingFile
            << "generation_config.json is missing";
        QTest::newRow("no weights") << "remove model.safetensors" << Error::Kind::missingFile
                                    << "model.safetensors is missing";
        QTest::newRow("config is not JSON")
            << "garble config.json" << Error::Kind::invalidFile << "config.json is not valid JSON";
        QTest::newRow("config lacks d_model")
            << "drop d_model" << Error::Kind::invalidFile << "\"d_model\" must be a positive integer";
        QTest::newRow("weights cut in the data")
            << "truncate data" << Error::Kind::truncatedFile << "model.safetensors is truncated: tensor";
        QTest::newRow("weights cut in the header")
            << "truncate header" << Error::Kind::truncatedFile
            << "model.safetensors is truncated: it ends inside its header";
        QTest::newRow("tensor missing") << "drop tensor" << Error::Kind::missingTensor
                                        << "model.safetensors lacks the tensor model.decoder.layer_norm.bias";
        QTest::newRow("config disagrees with a shape")
            << "decoder_ffn_dim 96" << Error::Kind::shapeMismatch
            << "tensor model.decoder.layers.0.fc1.weight has shape [128, 64] but config.json calls for [96, "
               "64]";
        QTest::newRow("tensor stored as F64") << "f64 tensor" << Error::Kind::unsupportedDtype
                                              << "tensor model.encoder.layer_norm.weight is stored as F64; "
                                                 "only F32, F16 and BF16 are supported";
        QTest::newRow("shape larger than the file")
            << "huge shape" << Error::Kind::invalidFile
            << "tensor model.encoder.layer_norm.weight has a shape larger than the file";
        QTest::newRow("byte count disagrees with shape")
            << "short tensor" << Error::Kind::invalidFile
            << "tensor model.encoder.layer_norm.weight has 128 bytes for shape [64]";
    }
    void loadErrors() {
        QFETCH(QString, damage);
        QFETCH(Error::Kind, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        fixture::copyModel("f32", dir.path());
        const QString weights = dir.filePath("model.safetensors");
        auto editEntries = [&](const std::function<void(QList<fixture::Entry>&)>& edit) {
            auto entries = fixture::readEntries(weights);
            edit(entries);
            fixture::writeEntries(weights, entries);
        };
        // The result of the search is dereferenced unchecked, so the name must exist in the
        // checkpoint. The reference is valid only while the list is not changed.
        auto entry = [](QList<fixture::Entry>& entries, const QString& name) -> fixture::Entry& {
            return *std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& e) { return e.name == name; });
        };
        if (damage.startsWith("remove ")) {
            // Seven characters are the length of "remove " with its space; what follows is the
            // file name.
            QVERIFY(QFile::remove(dir.filePath(damage.mid(7))));
        } else if (damage == "garble config.json") {
            QFile f(dir.filePath("config.json"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{\"d_model\": 64,");
        } else if (damage == "drop d_model") {
            rewriteJson(dir.filePath("config.json"), [](QJsonObject& o) { o.remove("d_model"); });
        } else if (damage == "decoder_ffn_dim 96") {
            rewriteJson(dir.filePath("config.json"), [](QJsonObject& o) { o["decoder_ffn_dim"] = 96; });
        } else if (damage.startsWith("truncate")) {
            QFile f(weights);
            // Cutting 1000 bytes off the end hits tensor data, which a safetensors file stores
            // last. Keeping 100 bytes leaves the 8-byte header length intact but ends inside the
            // JSON header it announces.
            QVERIFY(f.resize(damage == "truncate data" ? f.size() - 1000 : 100));
        } else if (damage == "drop tensor") {
            editEntries([](auto& entries) {
                entries.removeIf([](const auto& e) { return e.name == "model.decoder.layer_norm.bias"; });
            });
        } else if (damage == "f64 tensor") {
            // The values are really widened to 8 bytes each, so the byte count still agrees with
            // the shape and the dtype is the only thing left to object to.
            editEntries([&](auto& entries) {
                auto& e = entry(entries, "model.encoder.layer_norm.weight");
                QByteArray wide;
                for (qsizetype i = 0; i < e.data.size(); i += 4) {
                    float f;
                    std::memcpy(&f, e.data.constData() + i, 4);
                    const double d = f;
                    wide.append(reinterpret_cast<const char*>(&d), 8);
                }
                e.dtype = "F64";
                e.data = wide;
            });
        } else if (damage == "huge shape") {
            // The product of these dimensions overflows 64 bits; the bytes announced are the real ones.
            editEntries([&](auto& entries) {
                entry(entries, "model.encoder.layer_norm.weight").shape = {1000000, 1000000, 1000000,
                                                                           1000000};
            });
        } else if (damage == "short tensor") {
            // The tensor has 64 values of 4 bytes, 256 in all. Removing 128 leaves half of them
            // while the shape still says [64].
            editEntries(
                [&](auto& entries) { entry(entries, "model.encoder.layer_norm.weight").data.chop(128); });
        }
        try {
            whisper::Model::load(dir.path().toStdString(), {1});
            QFAIL("loaded");
        } catch (const Error& e) {
            // The text is checked before the kind, so that a failure prints the message the loader
            // actually gave.
            QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
            QCOMPARE(e.kind(), kind);
        }
    }

    // The table gives raw 16-bit patterns and the exact float each one stands for. For instance
    // 0x8200 is a negative f16 subnormal with mantissa 512, so its value is -512 * 2^-24 = -2^-15.
    void halfPrecisionValuesConvertExactly_data() {
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<int>("bits");
        QTest::addColumn<float>("value");
        QTest::newRow("f16 one") << "f16" << 0x3c00 << 1.0f;
        QTest::newRow("f16 negative two") << "f16" << 0xc000 << -2.0f;
        QTest::newRow("f16 largest finite") << "f16" << 0x7bff << 65504.0f;
        QTest::newRow("f16 smallest normal") << "f16" << 0x0400 << 0x1p-14f;
        QTest::newRow("f16 largest subnormal") << "f16" << 0x03ff << 1023 * 0x1p-24f;
        QTest::newRow("f16 smallest subnormal") << "f16" << 0x0001 << 0x1p-24f;
        QTest::newRow("f16 negative subnormal") << "f16" << 0x8200 << -0x1p-15f;
        QTest::newRow("f16 negative zero") << "f16" << 0x8000 << -0.0f;
        QTest::newRow("f16 infinity") << "f16" << 0x7c00 << INFINITY;
        QTest::newRow("bf16 one") << "bf16" << 0x3f80 << 1.0f;
        QTest::newRow("bf16 negative three") << "bf16" << 0xc040 << -3.0f;
        // The only bf16 row whose result is subnormal in fp32 too; flushing subnormals to zero
        // would lose it.
        QTest::newRow("bf16 subnormal") << "bf16" << 0x0001 << 0x1p-133f;
    }
    void halfPrecisionValuesConvertExactly() {
        QFETCH(QString, dtype);
        QFETCH(int, bits);
        QFETCH(float, value);
        QTemporaryDir dir;
        fixture::copyModel(dtype, dir.path());
        auto entries = fixture::readEntries(dir.filePath("model.safetensors"));
        // The whole bias is filled with the one pattern, so vectorised and leftover elements of
        // the conversion are both covered.
        for (auto& e : entries)
            if (e.name == "model.encoder.layer_norm.bias")
                for (qsizetype i = 0; i < e.data.size(); i += 2) {
                    // The file is little-endian, so the low byte goes first: 0x3c00 is written as
                    // 00 3c.
                    e.data[i] = char(bits & 0xff);
                    e.data[i + 1] = char(bits >> 8);
                }
        fixture::writeEntries(dir.filePath("model.safetensors"), entries);
        const auto model = whisper::Model::load(dir.path().toStdString(), {1});
        const float* loaded = model->weights().encoderNorm.bias;
        // Compared as bits because QCOMPARE on floats is approximate and takes -0.0 and 0.0 as
        // equal. The bias has 64 elements, the width of the tiny model.
        for (int i = 0; i < 64; ++i)
            QCOMPARE(std::bit_cast<uint32_t>(loaded[i]), std::bit_cast<uint32_t>(value));
    }

    // Checkpoints may name their tensors "encoder.layer_norm.bias" instead of
    // "model.encoder.layer_norm.bias". The pattern is anchored, so only a leading "model." goes.
    // Loading needs the decoder's tensors as well, so finding them is tested too, although only
    // the encoder is run.
    void loadsCheckpointWithoutModelPrefix() {
        QTemporaryDir dir;
        fixture::copyModel("f32", dir.path());
        auto entries = fixture::readEntries(dir.filePath("model.safetensors"));
        for (auto& e : entries)
            e.name.remove(QRegularExpression("^model\\."));
        fixture::writeEntries(dir.filePath("model.safetensors"), entries);
        const auto model = whisper::Model::load(dir.path().toStdString(), {2});
        const auto audio = model->encode(referenceMel(), 0);
        QVERIFY(fixture::relativeError(audio.data, fixture::reference("encoder").data) < tolerance);
    }
};

// Makes a main() with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestWhisperModel)
#include "tst_whisper_model.moc"
