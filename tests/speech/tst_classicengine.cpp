// The classic live engine's logic over a scripted recogniser: start failures, partial texts, the final
// text, the time-out, cancel, recognition errors and several finish() calls.

#include "speech/PocketSphinxLiveTranscriber.h"
#include "speech/SpeechError.h"

#include "speech/SpeechSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

// A recogniser that hears "one" once it has any sample, "one two" from 8000 samples on, and ends with
// `finalText`; its end can be held back, and it can fail after a number of samples. It can be slow (each
// block takes `perBlock`) or stop in the middle of the audio (from `holdAt` samples on, while the end is
// held back).
struct Script {
    // Guards the state shared between the test and the thread the recogniser runs on. process()
    // reads perBlock without it, so that field is to be set before the engine starts.
    std::mutex lock;
    std::condition_variable changed;
    // Holds back finishUtterance(), and also arms holdAt, which has no effect while this is false.
    bool holdFinal = false;
    // Largest total that still succeeds; the default means recognition does not fail.
    std::size_t failAfter = SIZE_MAX;
    std::size_t holdAt = SIZE_MAX;
    std::chrono::milliseconds perBlock{0};
    QString finalText = QStringLiteral("one two three");
    // Total samples heard, counted as each block enters process(), before any hold.
    std::size_t samples = 0;
    ClassicRecognizer::Config config;

    // The flag changes under the lock so that a waiting thread cannot miss it, and the
    // notification follows after unlocking so that a woken thread can take the lock at once.
    void release() {
        {
            std::lock_guard guard(lock);
            holdFinal = false;
        }
        changed.notify_all();
    }
};

struct ScriptedRecognizer : ClassicRecognizer {
    std::shared_ptr<Script> script;
    bool process(const std::int16_t*, std::size_t count) override {
        // Sleeps before taking the lock, so a slow block does not keep the test from reaching the
        // script.
        std::this_thread::sleep_for(script->perBlock);
        std::unique_lock guard(script->lock);
        script->samples += count;
        // The block that reaches holdAt is already counted when it stops here. With 1600-sample
        // blocks and holdAt at 9600, the sixth block is held. Waiting gives up the lock, so
        // release() can get in.
        script->changed.wait(guard, [this] { return !script->holdFinal || script->samples < script->holdAt; });
        // False tells the engine that recognition failed. With failAfter at 9600 the sixth block
        // still passes and the seventh, at 11200, fails.
        return script->samples <= script->failAfter;
    }
    // Depends on the sample count alone: with blocks of 1600, the first four give "one" and the
    // fifth, reaching 8000, gives "one two".
    QString hypothesis() override {
        std::lock_guard guard(script->lock);
        return script->samples >= 8000 ? QStringLiteral("one two")
               : script->samples       ? QStringLiteral("one")
                                       : QString();
    }
    QString finishUtterance() override {
        std::unique_lock guard(script->lock);
        script->changed.wait(guard, [this] { return !script->holdFinal; });
        return script->finalText;
    }
};

// Fills each channel with a quiet ramp from 0 to 0.098 that repeats every 50 frames. The scripted
// recogniser looks at the count and not at the values.
AudioBlock block(double rate, int channels, std::size_t frames) {
    AudioBlock b(AudioFormat{rate, channels}, frames);
    for (auto& channel : b.channels)
        for (std::size_t i = 0; i < frames; ++i)
            channel[i] = 0.1f * float(i % 50) / 50.0f;
    return b;
}

} // namespace

// Runs the engine with a scripted recogniser in place of a real one, so that its timing and
// failures can be chosen. The options from options() hand the shared script to the recogniser the
// engine makes; started() starts such an engine and feed() queues audio in 100 ms blocks. The
// recogniser works through them on another thread, so tests poll for partial texts and then check
// what finish() returns. Script settings belong before the start, and a script that holds its end
// has to be released before the test is over.
class TestClassicEngine : public QObject {
    Q_OBJECT

    std::shared_ptr<Script> m_script;
    std::shared_ptr<test::PartialTexts> m_partials;

    // By default permission is given and the model is present, so a test changes just the part it
    // is about. The 5 s limit is long enough that ordinary tests do not run into it.
    PocketSphinxLiveTranscriber::Options options(std::chrono::milliseconds timeout = 5000ms) {
        PocketSphinxLiveTranscriber::Options o;
        o.modelFolder = QStringLiteral("/models");
        o.authorize = [] { return true; };
        o.hasModel = [](const QString&) { return true; };
        // A local copy lets the factory share ownership of the script without capturing the test
        // object.
        auto script = m_script;
        o.makeRecognizer = [script](const ClassicRecognizer::Config& config) {
            // Kept so that a test can check what the engine passed on.
            script->config = config;
            auto recognizer = std::make_unique<ScriptedRecognizer>();
            recognizer->script = script;
            return recognizer;
        };
        o.finishTimeout = timeout;
        return o;
    }

    std::shared_ptr<PocketSphinxLiveTranscriber> started(std::chrono::milliseconds timeout = 5000ms) {
        auto engine = std::make_shared<PocketSphinxLiveTranscriber>(QStringLiteral("en_US"), QStringList(),
                                                                   options(timeout));
        const auto error =
            test::startEngine(*engine, AudioFormat{16000, 1}, test::PartialTexts::recorder(m_partials));
        // Throws on, so a test that needs a running engine stops here instead of going on with one
        // that never started.
        if (error)
            std::rethrow_exception(error);
        return engine;
    }

    // A tenth of a second per block: 1600 frames at 16 kHz, 4800 at 48 kHz.
    static void feed(LiveTranscriber& engine, int blocks, double rate = 16000, int channels = 1) {
        for (int i = 0; i < blocks; ++i)
            engine.append(block(rate, channels, std::size_t(rate / 10)));
    }

private slots:
    void init() {
        m_script = std::make_shared<Script>();
        m_partials = std::make_shared<test::PartialTexts>();
    }

    void partialTextsThenFinalText() {
        auto engine = started();
        feed(*engine, 10); // one second
        // Polls, because texts arrive from another thread. On an empty list value(-1) gives an
        // empty string, where last() would not be allowed.
        QTRY_COMPARE(m_partials->all().value(m_partials->all().size() - 1), QStringLiteral("one two"));
        QCOMPARE(m_partials->all().first(), QStringLiteral("one"));
        QVERIFY(m_partials->offMainThread);
        QCOMPARE(QCoro::waitFor(engine->finish()), QStringLiteral("one two three"));
        // The final text is also sent to the partial handler, besides being returned.
        QCOMPARE(m_partials->all().last(), QStringLiteral("one two three"));
        // Ten blocks of 1600: finish() lets the audio already queued be heard before it ends.
        QCOMPARE(m_script->samples, std::size_t(16000));
    }

    void blocksAreConvertedToSixteenKilohertzMono() {
        auto engine = started();
        feed(*engine, 10, 48000, 2);
        QCOMPARE(QCoro::waitFor(engine->finish()), QStringLiteral("one two three"));
        // The resampler holds back a few samples of its filter.
        QVERIFY2(m_script->samples > 15800 && m_script->samples <= 16000,
                 QByteArray::number(qulonglong(m_script->samples)));
    }

    // The recogniser hears one channel of 16-bit samples: channels are averaged, then scaled and clipped.
    void recognizerSamplesMixAndClip_data() {
        QTest::addColumn<QList<QList<float>>>("channels");
        QTest::addColumn<QList<qint16>>("expected");
        // The scale is 32768, so 0.5 becomes 16384 and -0.25 becomes -8192.
        QTest::newRow("mono is scaled")
            << QList<QList<float>>{{0.5f, -0.25f, 0.0f}} << QList<qint16>{16384, -8192, 0};
        // Averaging comes before scaling: 0.5 and -0.5 cancel to 0, and 1.0 with 0.0 gives 0.5,
        // hence 16384.
        QTest::newRow("stereo is averaged")
            << QList<QList<float>>{{0.5f, 1.0f}, {-0.5f, 0.0f}} << QList<qint16>{0, 16384};
        // Full scale is uneven: 1.0 scales to 32768, one above the 16-bit maximum, and is clipped
        // to 32767, while -1.0 fits exactly.
        QTest::newRow("loud samples clip")
            << QList<QList<float>>{{1.5f, -2.0f, 1.0f, -1.0f}} << QList<qint16>{32767, -32768, 32767, -32768};
        QTest::newRow("no channels give no samples") << QList<QList<float>>{} << QList<qint16>{};
    }
    void recognizerSamplesMixAndClip() {
        QFETCH(QList<QList<float>>, channels);
        QFETCH(QList<qint16>, expected);
        AudioBlock block;
        block.sampleRate = ClassicRecognizer::sampleRate;
        for (const QList<float>& channel : channels)
            block.channels.emplace_back(channel.begin(), channel.end());
        std::vector<std::int16_t> samples(7, 1); // a reused buffer of another length
        // The seven old values must all be replaced and the length must follow the block, down to
        // none when there are no channels.
        recognizerSamples(block, samples);
        QCOMPARE(QList<qint16>(samples.begin(), samples.end()), expected);
    }

    void startFailures_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<bool>("model");
        QTest::addColumn<bool>("recognizerFails");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("language");
        QTest::newRow("not authorised")
            << "en_US" << false << true << false << int(SpeechError::Case::notAuthorized) << "";
        // A model is reported as present here, so the failure comes from the language itself.
        QTest::newRow("a language without a model")
            << "de_DE" << true << true << false << int(SpeechError::Case::unsupportedLanguage)
            << "German (Germany)";
        // British English passes the language check and fails only at the model folder, which
        // gives a different error from German.
        QTest::newRow("no model installed")
            << "en_GB" << true << false << false << int(SpeechError::Case::onDeviceUnavailable)
            << "English (United Kingdom)";
        // The hyphenated form of the locale is accepted too, since this row gets as far as making
        // the recogniser.
        QTest::newRow("the recogniser cannot be made")
            << "en-US" << true << true << true << int(SpeechError::Case::unavailable) << "";
    }
    void startFailures() {
        QFETCH(QString, locale);
        QFETCH(bool, authorized);
        QFETCH(bool, model);
        QFETCH(bool, recognizerFails);
        QFETCH(int, error);
        QFETCH(QString, language);
        // A short limit, so that the finish() at the end stays quick even if it waits the limit
        // out.
        auto o = options(50ms);
        o.authorize = [authorized] { return authorized; };
        // Comparing the folder also checks that the engine asks about the one from its options.
        o.hasModel = [model](const QString& folder) { return model && folder == QLatin1String("/models"); };
        if (recognizerFails)
            o.makeRecognizer = [](const ClassicRecognizer::Config&) -> std::unique_ptr<ClassicRecognizer> {
                throw SpeechError::unavailable();
            };
        // The language names in the errors follow the default locale, so it is fixed to match the
        // English names in the rows.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        PocketSphinxLiveTranscriber engine(locale, {}, o);
        try {
            const auto failure = test::startEngine(engine, AudioFormat{16000, 1});
            QVERIFY(failure);
            std::rethrow_exception(failure);
        } catch (const SpeechError& e) {
            QCOMPARE(int(e.kind()), error);
            QCOMPARE(e.language(), language);
        }
        feed(engine, 10); // dropped: nothing runs
        QCOMPARE(QCoro::waitFor(engine.finish()), QString());
        QCOMPARE(m_script->samples, std::size_t(0));
    }

    // Here the cut is a plain one: the first 100 entries are passed on as they are, including the
    // blank at index 3, so the last is word99.
    void vocabularyIsCutToOneHundredEntries() {
        QStringList vocabulary;
        for (int i = 0; i < 150; ++i)
            vocabulary.append(i == 3 ? QStringLiteral(" ") : QStringLiteral("word%1").arg(i));
        PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), vocabulary, options());
        QVERIFY(!test::startEngine(engine, AudioFormat{16000, 1}));
        QCOMPARE(m_script->config.vocabulary, vocabulary.mid(0, 100));
        QCOMPARE(m_script->config.modelFolder, QStringLiteral("/models"));
        // Even with no audio appended, finish() ends the utterance and returns the recogniser's
        // final text.
        QCOMPARE(QCoro::waitFor(engine.finish()), QStringLiteral("one two three"));
    }

    // With no recogniser to end the wait, the first call runs to the 150 ms limit; 10 ms of slack
    // allows for an early timer.
    void finishWithoutStartWaitsForTheTimeOut() {
        PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), {}, options(150ms));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(engine.finish()), QString());
        QVERIFY(clock.elapsed() >= 140);
        // Ended: a later call returns at once.
        clock.restart();
        QCOMPARE(QCoro::waitFor(engine.finish()), QString());
        QVERIFY(clock.elapsed() < 100);
    }

    // The limit bounds the wait of finish() and not the recognition: once released, the final text
    // still reaches the partial handler, provided the engine is alive.
    void timeOutReturnsTheLatestPartialAndALateFinalStillArrives() {
        m_script->holdFinal = true;
        auto engine = started(200ms);
        feed(*engine, 10);
        QTRY_COMPARE(m_partials->all().value(m_partials->all().size() - 1), QStringLiteral("one two"));
        QCOMPARE(QCoro::waitFor(engine->finish()), QStringLiteral("one two"));
        m_script->release();
        QTRY_COMPARE(m_partials->all().last(), QStringLiteral("one two three"));
    }

    // The time-out is for a recogniser that stopped: one that still works through the audio queued before
    // the end, as on a busy machine, is waited for, however long that takes.
    void timeOutCountsFromTheLastBlockHeard_data() {
        QTest::addColumn<int>("perBlockMs");
        QTest::addColumn<int>("holdAt"); // -1: never stops
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("atLeastMs");

        // 20 blocks of 40 ms each: 800 ms of work behind a time-out of 150 ms.
        QTest::newRow("slow, still hearing") << 40 << -1 << u"one two three"_qs << 600;
        // The sixth block brings the total to 9600 and is held there, past the 8000 samples that
        // give "one two".
        QTest::newRow("stopped in the middle") << 0 << 9600 << u"one two"_qs << 140;
        QTest::newRow("stopped after slow blocks") << 40 << 9600 << u"one two"_qs << 140;
    }
    // In the slow row the 20 blocks take at least 800 ms, so a limit counted from the call to
    // finish() would run out with a partial text. The bound of 600 ms leaves slack.
    void timeOutCountsFromTheLastBlockHeard() {
        QFETCH(int, perBlockMs);
        QFETCH(int, holdAt);
        QFETCH(QString, text);
        QFETCH(int, atLeastMs);

        m_script->perBlock = std::chrono::milliseconds(perBlockMs);
        m_script->holdAt = holdAt < 0 ? SIZE_MAX : std::size_t(holdAt);
        // The hold in the middle works only together with this flag; the slow row leaves it off so
        // that its final text can come.
        m_script->holdFinal = holdAt >= 0;
        auto engine = started(150ms);
        QElapsedTimer clock;
        clock.start();
        feed(*engine, 20);
        QCOMPARE(QCoro::waitFor(engine->finish()), text);
        QVERIFY2(clock.elapsed() >= atLeastMs, QByteArray::number(clock.elapsed()));
        // In the held rows the recogniser still waits inside process(); this lets its thread go on
        // before the engine goes away.
        m_script->release();
    }

    void cancelWhileFinishWaits() {
        m_script->holdFinal = true;
        auto engine = started(10s);
        feed(*engine, 10);
        QTRY_COMPARE(m_partials->all().value(m_partials->all().size() - 1), QStringLiteral("one two"));
        QElapsedTimer clock;
        clock.start();
        // The task starts running when it is called, so finish() is already waiting when the timer
        // cancels. Ending within 2 s shows that cancel, and not the 10 s limit, ended it.
        auto finishing = engine->finish();
        QTimer::singleShot(50ms, [engine] { engine->cancel(); });
        QCOMPARE(QCoro::waitFor(finishing), QStringLiteral("one two"));
        QVERIFY(clock.elapsed() < 2000);
        m_script->release();
        // The recogniser is now free to give its final text, but the result was settled by cancel
        // and must not change.
        QCOMPARE(QCoro::waitFor(engine->finish()), QStringLiteral("one two"));
    }

    // The second call is awaited first to show that neither depends on the other being awaited. A
    // call made after the end gets the same text.
    void severalFinishCallsAllGetTheFinalText() {
        m_script->holdFinal = true;
        auto engine = started(10s);
        feed(*engine, 3);
        auto first = engine->finish();
        auto second = engine->finish();
        QTimer::singleShot(50ms, [script = m_script] { script->release(); });
        QCOMPARE(QCoro::waitFor(second), QStringLiteral("one two three"));
        QCOMPARE(QCoro::waitFor(first), QStringLiteral("one two three"));
        QCOMPARE(QCoro::waitFor(engine->finish()), QStringLiteral("one two three"));
    }

    void recognitionErrorEndsWithTheTextSoFar() {
        // Blocks are 1600 samples, so the seventh of the ten fails, after "one two" has been
        // reached at 8000.
        m_script->failAfter = 9600;
        auto engine = started(10s);
        feed(*engine, 10);
        QTRY_COMPARE(m_partials->all().value(m_partials->all().size() - 1), QStringLiteral("one two"));
        QElapsedTimer clock;
        clock.start();
        // After a failure the latest partial is the result, not the script's final text, and it
        // comes well before the 10 s limit.
        QCOMPARE(QCoro::waitFor(engine->finish()), QStringLiteral("one two"));
        QVERIFY(clock.elapsed() < 2000);
    }

    void blocksAfterFinishAreDropped() {
        auto engine = started();
        feed(*engine, 5);
        QCOMPARE(QCoro::waitFor(engine->finish()), QStringLiteral("one two three"));
        const std::size_t heard = m_script->samples;
        feed(*engine, 5);
        // Gives a block that wrongly got through time to reach the recogniser and raise the count.
        QTest::qWait(50);
        QCOMPARE(m_script->samples, heard);
    }

    void releasedEngineReportsNothingMore() {
        auto engine = started();
        feed(*engine, 2);
        // Waits for a first text, so the engine is known to be reporting when it is released.
        QTRY_VERIFY(!m_partials->all().isEmpty());
        engine.reset();
        // Taken after the release: a text sent while the engine shuts down is allowed, one sent
        // later is not.
        const QStringList before = m_partials->all();
        QTest::qWait(50);
        QCOMPARE(m_partials->all(), before);
    }
};

QTEST_GUILESS_MAIN(TestClassicEngine)
#include "tst_classicengine.moc"
