/*
 * Checks how the engine cleans text, builds decoding options, shares and replaces loaded models,
 * and reports progress, using a fake pipeline in place of the real library. The tests of loading
 * and transcription set results or failures on FakeModels and its next pipeline, build a
 * WhisperEngine from models() and loader(), and then read what the fakes recorded. wait runs one
 * task to its end and gives its value or error, while capture starts a task that is awaited later,
 * so calls can overlap. A test that holds loads or the pipeline must do so before the call and
 * arrange the release before or during the wait, or the wait would not end.
 */
#include "speech/EngineSupport.h"

#include "speech/SpeechError.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <thread>

using namespace talvo;
using whisper::Segment;

namespace {

// 16,000 equal samples, one second at 16 kHz. transcribeSamples checks that this count reaches the
// pipeline.
std::vector<float> someSamples() {
    return std::vector<float>(16000, 0.1f);
}

// An exception_ptr can't be inspected directly, so it is thrown again and caught by type. A
// SpeechError of another kind and an exception of another type both give false.
bool isUnavailable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SpeechError& e) {
        return e.kind() == SpeechError::Case::unavailable;
    } catch (...) {
        return false;
    }
}

} // namespace

class TestWhisperEngine : public QObject {
    Q_OBJECT
private slots:
    void clean_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Removing the markers leaves " Hello there", so trimming has to come after the removal.
        QTest::newRow("special tokens before the first word: no leading space")
            << "<|en|><|transcribe|><|0.00|> Hello there<|2.00|>"
            << "Hello there";
        QTest::newRow("only special tokens") << "<|en|><|notimestamps|>"
                                             << "";
        QTest::newRow("blank audio with spaces around") << "  [BLANK_AUDIO]  "
                                                        << "";
        // Only the marker goes. The space on each side of it stays, hence two spaces in the
        // result.
        QTest::newRow("blank audio between words is removed") << "Hi [BLANK_AUDIO] there"
                                                              << "Hi  there";
        // Removal leaves " a  b " and trimming takes the outer spaces, but the inner pair stays.
        QTest::newRow("the four music markers are removed") << "[Music] a (music) b [MUSIC]"
                                                            << "a  b";
        // Markers match by exact case: only [MUSIC] is removed here, and then the space before it
        // is trimmed.
        QTest::newRow("other capitalisations of music stay") << "[music] (Music) [MUSIC]"
                                                             << "[music] (Music)";
        QTest::newRow("thank you alone") << "\n Thank you for watching. \n"
                                         << "";
        // The phrase is removed even when speech follows it, and the space after it is trimmed.
        QTest::newRow("thank you followed by words keeps the words")
            << "Thank you for watching. See you tomorrow"
            << "See you tomorrow";
        QTest::newRow("thanks alone") << "Thanks for watching!"
                                      << "";
        QTest::newRow("a phrase left alone once the others are removed") << "[Music] Thanks for watching!"
                                                                         << "";
        QTest::newRow("a phrase alone between special tokens") << "<|0.00|> [BLANK_AUDIO]<|1.00|>"
                                                               << "";
        // A marker may not contain a pipe between its delimiters, so this text passes through
        // unchanged.
        QTest::newRow("a pipe inside is no special token") << "a <|x|y|> b"
                                                           << "a <|x|y|> b";
        QTest::newRow("case-sensitive phrases") << "thank you for watching."
                                                << "thank you for watching.";
        QTest::newRow("plain text is only trimmed") << "  Hello, world.\n"
                                                    << "Hello, world.";
    }
    void clean() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(WhisperEngine::clean(text), expected);
    }

    void decodingOptions_data() {
        QTest::addColumn<bool>("timestamps");
        QTest::addColumn<QString>("language");
        QTest::newRow("samples, detected language") << false << "";
        QTest::newRow("files, given language") << true << "de";
    }
    void decodingOptions() {
        QFETCH(bool, timestamps);
        QFETCH(QString, language);
        // Only the language and withoutTimestamps, the inverse of the timestamps argument, depend
        // on the input. The other values checked below are the same for both rows.
        const auto o = WhisperEngine::decodingOptions(
            language.isEmpty() ? std::nullopt : std::optional<QString>(language), timestamps);
        QCOMPARE(o.language.has_value(), !language.isEmpty());
        if (o.language)
            QCOMPARE(QString::fromStdString(*o.language), language);
        QCOMPARE(o.withoutTimestamps, !timestamps);
        QCOMPARE(o.temperature, 0.0f);
        // Starting at 0 and adding 0.2 for up to five fallbacks, the temperature can reach 1.0.
        QCOMPARE(o.temperatureIncrementOnFallback, 0.2f);
        QCOMPARE(o.temperatureFallbackCount, 5);
        QCOMPARE(o.sampleLength, 224);
        QCOMPARE(o.topK, 5);
        QVERIFY(o.skipSpecialTokens);
        QVERIFY(!o.maxInitialTimestamp);
        QVERIFY(o.promptTokens.empty() && o.prefixTokens.empty() && o.suppressTokens.empty());
        QVERIFY(!o.suppressBlank);
        // An unset threshold reads as 0 here, which equals none of the expected values, so a
        // missing one fails the comparison too.
        QCOMPARE(o.compressionRatioThreshold.value_or(0), 2.4f);
        QCOMPARE(o.logProbThreshold.value_or(0), -1.0f);
        QCOMPARE(o.firstTokenLogProbThreshold.value_or(0), -1.5f);
        QCOMPARE(o.noSpeechThreshold.value_or(0), 0.6f);
        QCOMPARE(o.windowClipTime, 1.0f);
        QVERIFY(o.chunkByVoiceActivity);
    }

    void transcribeSamples_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("expectedLanguage"); // "-": none
        // The texts " Hello" and "world " lose their outer spaces before they are joined. The
        // second result says "en", yet "de" is expected because the first result decides.
        QTest::newRow("detected: the first result's language, texts joined by one space")
            << "" << QStringList{" Hello", "world "} << "Hello world"
            << "de";
        // The given "fr" must reach the options, while the language reported back is the "de" that
        // the pipeline returned.
        QTest::newRow("given: passed unchanged") << "fr" << QStringList{"Bonjour"} << "Bonjour"
                                                 << "de";
        QTest::newRow("only blank audio: empty text, language still reported")
            << "" << QStringList{"  [BLANK_AUDIO]  "} << ""
            << "de";
        QTest::newRow("no results: empty text, no language") << "" << QStringList{} << ""
                                                             << "-";
    }
    void transcribeSamples() {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        QFETCH(QString, expectedText);
        QFETCH(QString, expectedLanguage);
        FakeModels models;
        // Results get de, en, fr in turn, so the first one is "de" in every row that has results.
        const char* languages[] = {"de", "en", "fr"};
        for (int i = 0; i < texts.size(); ++i)
            models.next->results.push_back(
                FakeWhisperPipeline::result(texts[i].toStdString(), languages[i % 3]));
        WhisperEngine engine(models.models(), models.loader());
        const auto given = language.isEmpty() ? std::nullopt : std::optional<QString>(language);
        const auto out = wait(engine.transcribeSamples(someSamples(), given));
        QVERIFY(!out.error);
        QCOMPARE(out.value->text, expectedText);
        // "-" stands for a missing language, which keeps it apart from one that is present but
        // empty.
        QCOMPARE(out.value->language.value_or(QStringLiteral("-")), expectedLanguage);
        const auto& options = models.next->lastOptions;
        QCOMPARE(options.language.has_value(), given.has_value()); // detection exactly when none is given
        if (given)
            QCOMPARE(QString::fromStdString(*options.language), language);
        QVERIFY(options.withoutTimestamps);
        QCOMPARE(models.next->lastSamples.size(), std::size_t(16000));
    }

    // Five segments come from two results. "<|1.00|>" and " [Music] " are empty once cleaned and
    // are dropped, and the other three are merged into one list ordered by start.
    void transcribeFile() {
        FakeModels models;
        models.next->results = {
            FakeWhisperPipeline::result("", "en",
                                        {Segment{4.0f, 6.0f, " later", {}},
                                         Segment{1.0f, 2.0f, "<|1.00|>", {}},
                                         Segment{2.5f, 3.0f, " first<|3.00|>", {}}}),
            FakeWhisperPipeline::result(
                "", "en",
                {Segment{2.5f, 2.75f, " same start, second", {}}, Segment{7.0f, 8.0f, " [Music] ", {}}}),
        };
        WhisperEngine engine(models.models(), models.loader());
        const auto out = wait(engine.transcribeFile(QStringLiteral("/audio/a.m4a"), std::nullopt,
                                                    QStringLiteral("Speaker 1"), {}));
        QVERIFY(!out.error);
        const auto& segments = *out.value;
        QStringList texts;
        QSet<QUuid> ids;
        for (const auto& s : segments) {
            texts << QStringLiteral("%1-%2 %3").arg(s.start).arg(s.end).arg(s.text);
            QCOMPARE(s.speaker.value_or(QString()), QStringLiteral("Speaker 1"));
            ids.insert(s.id);
        }
        // Two segments start at 2.5. The one ending at 3 stays ahead of the one ending at 2.75, so
        // ties keep the order of the results and the end time plays no part.
        QCOMPARE(texts, (QStringList{"2.5-3 first", "2.5-2.75 same start, second", "4-6 later"}));
        // Each segment gets an id of its own, and none of them is the null id.
        QCOMPARE(ids.size(), 3);
        QVERIFY(!ids.contains(QUuid()));
        // Files are transcribed with timestamps, unlike samples, since the segments need their
        // times.
        QVERIFY(!models.next->lastOptions.withoutTimestamps);
        QCOMPARE(models.next->lastPath, QStringLiteral("/audio/a.m4a"));
    }

    // A file without speech is a success with an empty list, not an error.
    void fileOfOnlyBlanksGivesNoSegments() {
        FakeModels models;
        models.next->results = {FakeWhisperPipeline::result(
            "", "en", {Segment{0, 1, "[BLANK_AUDIO]", {}}, Segment{1, 2, "<|1.00|><|2.00|>", {}}})};
        WhisperEngine engine(models.models(), models.loader());
        const auto out =
            wait(engine.transcribeFile(QStringLiteral("/a.wav"), std::nullopt, std::nullopt, {}));
        QVERIFY(!out.error);
        QVERIFY(out.value->isEmpty());
    }

    void twoCallsShareOneLoad() {
        FakeModels models;
        models.next->results = {FakeWhisperPipeline::result("Hi", "en")};
        WhisperEngine engine(models.models(), models.loader());
        // Holding the load keeps the first call waiting while the second arrives. Without it the
        // first could finish early, and the test would show reuse of a loaded pipeline but not a
        // shared load.
        models.holdLoads();
        auto first = capture(engine.pipeline());
        auto second = capture(engine.pipeline());
        models.releaseLoads();
        const auto a = QCoro::waitFor(first);
        const auto b = QCoro::waitFor(second);
        QCOMPARE(models.loadCount(), 1);
        QVERIFY(a.value && b.value);
        // Compares addresses: both callers must hold the very same pipeline object.
        QCOMPARE(a.value->get(), b.value->get());
        // The fake records a load as the model folder and the tokenizer folder with a bar between
        // them.
        QCOMPARE(models.loads.front(), QStringLiteral("/models/small|/tokenizers/small"));
        // Loaded: the next calls load nothing and get the same pipeline, which stays loaded.
        for (int i = 0; i < 2; ++i) {
            const auto again = wait(engine.pipeline());
            QCOMPARE(again.value->get(), a.value->get());
            QVERIFY(engine.isLoaded());
        }
        QVERIFY(wait(engine.transcribeSamples(someSamples(), std::nullopt)).value);
        QCOMPARE(models.loadCount(), 1);
    }

    // Nothing tells the engine about the switch. The next ensureLoaded finds that the current
    // model's folder differs from the loaded one and loads again.
    void anotherModelIsLoadedWhenTheFolderChanges() {
        FakeModels models;
        WhisperEngine engine(models.models(), models.loader());
        QVERIFY(wait(engine.ensureLoaded()).value);
        models.setCurrent(QStringLiteral("large"));
        QVERIFY(wait(engine.ensureLoaded()).value);
        QCOMPARE(models.loadCount(), 2);
        QCOMPARE(engine.loadedFolder(), QStringLiteral("/models/large"));
    }

    // After unload the engine is empty, and the next transcription loads by itself, without an
    // ensureLoaded before it. That makes two loads in all.
    void unloadMakesTheNextCallLoad() {
        FakeModels models;
        WhisperEngine engine(models.models(), models.loader());
        QVERIFY(wait(engine.ensureLoaded()).value);
        engine.unload();
        QVERIFY(!engine.isLoaded());
        QVERIFY(wait(engine.transcribeSamples(someSamples(), std::nullopt)).value);
        QCOMPARE(models.loadCount(), 2);
    }

    // An unload during a load doesn't cancel it: the waiting caller still gets its pipeline, and
    // the engine keeps it afterwards.
    void unloadDuringALoadKeepsItsPipeline() {
        FakeModels models;
        WhisperEngine engine(models.models(), models.loader());
        models.holdLoads();
        auto loading = capture(engine.pipeline());
        engine.unload();
        models.releaseLoads();
        QVERIFY(QCoro::waitFor(loading).value);
        QVERIFY(engine.isLoaded());
    }

    void noModelIsUnavailable_data() {
        QTest::addColumn<bool>("loadedBefore");
        QTest::newRow("nothing installed") << false;
        QTest::newRow("every model deleted while one is loaded") << true;
    }
    // The current model is looked up on every call, even with a pipeline loaded. With no model the
    // call fails before any load or transcription, so the load count stays at 0 or 1 and the
    // pipeline is never called.
    void noModelIsUnavailable() {
        QFETCH(bool, loadedBefore);
        FakeModels models;
        WhisperEngine engine(models.models(), models.loader());
        if (loadedBefore)
            QVERIFY(wait(engine.ensureLoaded()).value);
        models.setCurrent(std::nullopt);
        const auto out = wait(engine.transcribeSamples(someSamples(), std::nullopt));
        QVERIFY(isUnavailable(out.error));
        QCOMPARE(out.message(), SpeechError::unavailable().message());
        QCOMPARE(models.loadCount(), loadedBefore ? 1 : 0);
        QCOMPARE(models.next->calls.load(), 0);
    }

    // Both callers wait on one load and both receive its error. The failure isn't remembered, so
    // the next call loads again, which brings the count to 2.
    void failedLoadReachesEveryWaiterAndIsRetried() {
        FakeModels models;
        models.loadFailure = "config.json is missing";
        WhisperEngine engine(models.models(), models.loader());
        models.holdLoads();
        auto first = capture(engine.pipeline());
        auto second = capture(engine.pipeline());
        models.releaseLoads();
        QCOMPARE(QCoro::waitFor(first).message(), QStringLiteral("config.json is missing"));
        QCOMPARE(QCoro::waitFor(second).message(), QStringLiteral("config.json is missing"));
        QCOMPARE(models.loadCount(), 1);
        QVERIFY(!engine.isLoaded());
        {
            // The loader uses loadFailure too, so it is changed under the fake's lock. The inner
            // scope releases the lock before the next load begins.
            std::lock_guard guard(models.lock);
            models.loadFailure.clear();
        }
        QVERIFY(wait(engine.ensureLoaded()).value);
        QCOMPARE(models.loadCount(), 2);
    }

    void failedReloadKeepsTheLoadedPipeline() {
        FakeModels models;
        WhisperEngine engine(models.models(), models.loader());
        QVERIFY(wait(engine.ensureLoaded()).value);
        models.setCurrent(QStringLiteral("large"));
        // Set only after the first load, so that one succeeds and just the switch to "large"
        // fails.
        models.loadFailure = "broken";
        QVERIFY(wait(engine.ensureLoaded()).error);
        // The old pipeline is replaced only once a new load has succeeded. The caller gets the
        // error, and the small model stays loaded.
        QCOMPARE(engine.loadedFolder(), QStringLiteral("/models/small"));
    }

    // An error while transcribing is not a load error: it goes to the caller, and the pipeline
    // stays loaded for the next call.
    void failedTranscriptionPassesTheErrorOn() {
        FakeModels models;
        models.next->failure = "decoder failed";
        WhisperEngine engine(models.models(), models.loader());
        const auto out = wait(engine.transcribeSamples(someSamples(), std::nullopt));
        QCOMPARE(out.message(), QStringLiteral("decoder failed"));
        QVERIFY(engine.isLoaded()); // the state is as it was
        QCOMPARE(models.loadCount(), 1);
    }

    void progress_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("reported until the transcription ends") << false;
        QTest::newRow("a failed transcription stops its reports") << true;
    }
    void progress() {
        QFETCH(bool, fails);
        FakeModels models;
        if (fails)
            models.next->failure = "unreadable";
        WhisperEngine engine(models.models(), models.loader());
        // Loading beforehand keeps the load time out of firstAt, which is meant to measure only
        // the delay of the first report.
        QVERIFY(wait(engine.ensureLoaded()).value);
        std::atomic<int> reports{0};
        std::atomic<double> last{-1};
        QElapsedTimer clock;
        std::atomic<qint64> firstAt{-1};
        auto report = [&](double fraction) {
            // The increment returns the old count, so only the first report stores its time.
            if (reports++ == 0)
                firstAt = clock.elapsed();
            last = fraction;
        };
        // Must come before the call, or the fake could finish at once and leave no time for
        // repeated reports.
        models.next->hold();
        clock.start();
        auto running =
            capture(engine.transcribeFile(QStringLiteral("/a.wav"), std::nullopt, std::nullopt, report));
        // Held for 1.2 s: reports at once, then at 0.5 s and 1.0 s.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            models.next->release();
        });
        const auto out = QCoro::waitFor(running);
        // Joined before the next check, because a failing check returns from the test, and
        // destroying a thread that is still joinable ends the program.
        releaser.join();
        QCOMPARE(bool(out.error), fails);
        // 400 ms is below the 500 ms interval, so the first report can't have waited for a full
        // interval.
        QVERIFY(firstAt >= 0 && firstAt < 400);
        // Three reports in 1.2 s; a busy machine may start the poller late enough to lose the third.
        QVERIFY2(reports >= 2 && reports <= 3, qPrintable(QString::number(reports)));
        QCOMPARE(last.load(), 0.25);
        const int after = reports;
        // 700 ms is longer than one interval, so a poller still running would add at least one
        // report and change the count.
        QTest::qWait(700);
        QCOMPARE(reports.load(), after);
    }

    // The missing model is found before polling starts, so the callback must not run even once.
    void noProgressWithoutAModel() {
        FakeModels models;
        models.setCurrent(std::nullopt);
        WhisperEngine engine(models.models(), models.loader());
        std::atomic<int> reports{0};
        const auto out = wait(engine.transcribeFile(QStringLiteral("/a.wav"), std::nullopt, std::nullopt,
                                                    [&](double) { ++reports; }));
        QVERIFY(isUnavailable(out.error));
        // A first report would come almost at once, so a short wait is enough to catch one that
        // arrives after the error.
        QTest::qWait(100);
        QCOMPARE(reports.load(), 0);
    }
};

// The tests need an event loop for waitFor and qWait but no GUI, so a plain QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestWhisperEngine)
#include "tst_whisperengine.moc"
