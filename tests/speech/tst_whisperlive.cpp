/*
 * Checks how a live transcriber gathers audio blocks and turns them into one text when it
 * finishes. The tests join a fake pipeline to an engine, start a transcriber, append generated
 * blocks and wait for the result. The fake keeps its call count, last samples and last options,
 * which shows whether the engine was reached and with what. Start reports its failures as errors,
 * while a failing engine or a cancel makes finish answer with empty text.
 */
#include "speech/EngineSupport.h"

#include "speech/SpeechError.h"
#include "speech/WhisperLiveTranscriber.h"

#include <QTest>

using namespace talvo;

namespace {

const AudioFormat mono16k{16000, 1};

// Fills every channel with the same ramp, so a sample's value tells its position: with first 0.25,
// sample 0 is 0.25 and sample 100 is 0.26.
AudioBlock block(AudioFormat format, std::size_t frames, float first = 0.0f) {
    AudioBlock b(format, frames);
    for (auto& channel : b.channels)
        for (std::size_t i = 0; i < frames; ++i)
            channel[i] = first + float(i) * 1e-4f;
    return b;
}

// An engine with one installed model whose transcriptions answer "Hallo" in German.
struct Fixture {
    // Must stay declared before the engine, whose initializer takes both its arguments from it.
    FakeModels models;
    WhisperEngine engine{models.models(), models.loader()};
    Fixture() { models.next->results = {FakeWhisperPipeline::result(" Hallo", "de")}; }
    // Gives null when start fails, so tests that need the error itself build the transcriber
    // directly.
    std::shared_ptr<WhisperLiveTranscriber> started(std::optional<QString> language = std::nullopt,
                                                    AudioFormat format = mono16k) {
        auto t = std::make_shared<WhisperLiveTranscriber>(std::move(language), engine);
        const auto out =
            wait(t->start(format, [](const QString&) { QFAIL("no partial text is ever sent"); }));
        if (out.error)
            return nullptr;
        return t;
    }
};

} // namespace

class TestWhisperLive : public QObject {
    Q_OBJECT
private slots:
    // A third of a second at 16 kHz is 5333.3 samples, so the first two rows lie on either side of
    // it.
    void minimumLength_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("calls");
        QTest::newRow("5333 samples: empty at once, engine not called") << 5333 << "" << 0;
        QTest::newRow("exactly 5334 samples: transcribed") << 5334 << "Hallo" << 1;
        QTest::newRow("nothing at all") << 0 << "" << 0;
    }
    void minimumLength() {
        QFETCH(int, samples);
        QFETCH(QString, expected);
        QFETCH(int, calls);
        Fixture f;
        auto t = f.started();
        QVERIFY(t);
        if (samples > 0)
            t->append(block(mono16k, std::size_t(samples)));
        QCOMPARE(*wait(t->finish()).value, expected);
        QCOMPARE(f.models.next->calls.load(), calls);
        // A language is known only after the engine has answered, so the short rows must leave it
        // unset.
        QCOMPARE(t->detectedLanguage().has_value(), calls > 0);
    }

    void language_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("none: the engine detects it") << "";
        QTest::newRow("given: the engine is told") << "de";
    }
    void language() {
        QFETCH(QString, language);
        Fixture f;
        auto t = f.started(language.isEmpty() ? std::nullopt : std::optional<QString>(language));
        // Half a second of audio, enough to get past the minimum length.
        t->append(block(mono16k, 8000));
        QCOMPARE(*wait(t->finish()).value, QStringLiteral("Hallo"));
        QCOMPARE(t->detectedLanguage().value_or(QString()), QStringLiteral("de"));
        // The "-" stands for options without a language, which sets detection apart from an
        // explicit "de".
        QCOMPARE(f.models.next->lastOptions.language.value_or("-"), language.isEmpty() ? "-" : "de");
    }

    void engineFailureGivesEmptyText() {
        Fixture f;
        f.models.next->failure = "decoder failed";
        auto t = f.started();
        t->append(block(mono16k, 8000));
        const auto out = wait(t->finish());
        // The engine's failure is not passed on: finish succeeds with an empty value and no
        // language.
        QVERIFY(!out.error);
        QCOMPARE(*out.value, QString());
        QVERIFY(!t->detectedLanguage());
    }

    void cancelThenFinishGivesEmptyText() {
        Fixture f;
        auto t = f.started();
        // 8000 samples would be transcribed without the cancel, so the empty text and zero calls
        // come from it.
        t->append(block(mono16k, 8000));
        t->cancel();
        QCOMPARE(*wait(t->finish()).value, QString());
        QCOMPARE(f.models.next->calls.load(), 0);
    }

    void startFailures_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<double>("rate");
        QTest::newRow("no Whisper model installed") << false << 16000.0;
        QTest::newRow("a format that cannot be converted") << true << 0.0;
    }
    void startFailures() {
        QFETCH(bool, installed);
        QFETCH(double, rate);
        Fixture f;
        if (!installed)
            f.models.setCurrent(std::nullopt);
        WhisperLiveTranscriber t(std::nullopt, f.engine);
        const auto out = wait(t.start(AudioFormat{rate, 1}, {}));
        // Both causes end in the same general message, unlike a load error, whose own text is
        // kept.
        QCOMPARE(out.message(), SpeechError::unavailable().message());
    }

    void loadErrorFailsStart() {
        Fixture f;
        f.models.loadFailure = "model.safetensors is truncated";
        WhisperLiveTranscriber t(std::nullopt, f.engine);
        QCOMPARE(wait(t.start(mono16k, {})).message(), QStringLiteral("model.safetensors is truncated"));
    }

    void blocksBeforeStartAreDropped() {
        Fixture f;
        auto t = std::make_shared<WhisperLiveTranscriber>(std::nullopt, f.engine);
        t->append(block(mono16k, 8000, 0.5f));
        QVERIFY(!wait(t->start(mono16k, {})).error);
        // 6000 samples are enough alone; had the early block been kept, the engine would get
        // 14000, starting at 0.5.
        t->append(block(mono16k, 6000, 0.25f));
        QCOMPARE(*wait(t->finish()).value, QStringLiteral("Hallo"));
        QCOMPARE(f.models.next->lastSamples.size(), std::size_t(6000));
        QCOMPARE(f.models.next->lastSamples.front(), 0.25f);
    }

    void sixteenKilohertzMonoPassesUnchanged() {
        Fixture f;
        auto t = f.started();
        // Each block is below the minimum, but the 6000 joined samples pass it, so the length is
        // judged on the total.
        const auto a = block(mono16k, 3000, 0.1f), b = block(mono16k, 3000, -0.2f);
        t->append(a);
        t->append(b);
        wait(t->finish());
        std::vector<float> expected = a.channels[0];
        expected.insert(expected.end(), b.channels[0].begin(), b.channels[0].end());
        QCOMPARE(f.models.next->lastSamples, expected);
    }

    void otherFormatsAreConverted() {
        Fixture f;
        const AudioFormat stereo48k{48000, 2};
        auto t = f.started(std::nullopt, stereo48k);
        // Ten blocks of 4800 frames make 48000, one second at 48 kHz.
        for (int i = 0; i < 10; ++i)
            t->append(block(stereo48k, 4800));
        QCOMPARE(*wait(t->finish()).value, QStringLiteral("Hallo"));
        // One second of audio becomes about 16000 samples (the resampler may hold a few back).
        const auto n = f.models.next->lastSamples.size();
        QVERIFY2(n > 15800 && n <= 16000, qPrintable(QString::number(n)));
    }

    void finishLeavesTheSamplesInPlace() {
        Fixture f;
        auto t = f.started();
        t->append(block(mono16k, 6000));
        wait(t->finish());
        // A second finish transcribes the same 6000 samples again; they are neither cleared nor
        // doubled.
        QCOMPARE(*wait(t->finish()).value, QStringLiteral("Hallo"));
        QCOMPARE(f.models.next->lastSamples.size(), std::size_t(6000));
    }
};

// Runs the tests with a core application, so no display is needed.
QTEST_GUILESS_MAIN(TestWhisperLive)
#include "tst_whisperlive.moc"
