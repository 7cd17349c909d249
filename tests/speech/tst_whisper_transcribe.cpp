// The whole path on the tiny random checkpoint: audio to tokens, the same greedy tokens as the PyTorch
// reference, the probe's output, and the engine over the real library.
#include "whisper/whisper_fixture.h"

#include "speech/WhisperEngine.h"
#include "whisper/Error.h"
#include "whisper/Whisper.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace whisper;
using Tokens = std::vector<int>;

namespace {

// Loads the model on the first call and hands every later caller the same pipeline, since the
// local static is initialised once. One folder serves as both model and tokenizer folder. If the
// load throws, the static stays uninitialised and the next call tries again.
std::shared_ptr<Transcriber> tiny() {
    static const auto pipe = [] {
        const auto folder = fixture::path("tiny-f32").toStdString();
        return Transcriber::load(folder, folder);
    }();
    return pipe;
}

std::vector<float> signal() {
    return fixture::reference("signal").data;
}

// Gives an empty object when the file can't be opened, when it isn't a JSON object or when it has
// no such case, so a caller has to check for empty before comparing.
QJsonObject referenceCase(const QString& name) {
    QFile f(fixture::path("decoding.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(name).toObject();
}

// An entry that isn't a number becomes 0, so malformed data shows up as a token mismatch and not
// as an error of its own.
Tokens tokensOf(const QJsonArray& array) {
    Tokens out;
    for (const auto& v : array)
        out.push_back(v.toInt());
    return out;
}

// Runs a task to its end and throws its exception here, with the original type, so tests can catch
// it by class. The exception leaves the coroutine through a variable in this frame, which outlives
// it because waitFor blocks. T needs a default constructor.
template <typename T> T waitOrThrow(QCoro::Task<T> task) {
    std::exception_ptr error;
    // The lambda captures nothing: the task is moved into a parameter, which the coroutine frame
    // keeps, so nothing depends on the lambda object after its first suspension.
    auto guarded = [](QCoro::Task<T> t, std::exception_ptr& e) -> QCoro::Task<T> {
        try {
            co_return co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
        // Only fills the return slot after a failure. The caller never sees it, because the error
        // is checked first.
        co_return T{};
    };
    T value = QCoro::waitFor(guarded(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
    return value;
}

} // namespace

// Tests that call tiny() share one pipeline and therefore its progress. The probe and the engine
// tests load the model for themselves.
class TestWhisperTranscribe : public QObject {
    Q_OBJECT
private slots:
    // Greedy decoding (no fallback) of the first window against the PyTorch reference.
    void sameTokensAsTheReference_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("timestamps");
        QTest::newRow("samples, language given") << "en-samples"
                                                 << "en" << false;
        QTest::newRow("samples, language detected") << "detected-samples"
                                                    << "" << false;
        QTest::newRow("file, timestamps on") << "de-files"
                                             << "de" << true;
    }
    void sameTokensAsTheReference() {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(bool, timestamps);
        const QJsonObject expected = referenceCase(name);
        QVERIFY2(!expected.isEmpty(), "decoding.json is missing");
        DecodingOptions options;
        // An empty language leaves the option unset, which asks for detection.
        if (!language.isEmpty())
            options.language = language.toStdString();
        options.withoutTimestamps = !timestamps;
        // With these three thresholds cleared, a poor score can't send the window back for another
        // attempt at a higher temperature. That keeps the tokens comparable with the greedy
        // reference, and the fallback count of 0 below confirms it.
        options.compressionRatioThreshold.reset();
        options.logProbThreshold.reset();
        options.firstTokenLogProbThreshold.reset();
        const auto results = tiny()->transcribe(signal(), options);
        // QCOMPARE leaves the test on a mismatch, so results[0] below is reached only when it
        // exists.
        QCOMPARE(int(results.size()), 1);
        const auto& window = results[0].windows.at(0);
        QCOMPARE(window.tokens, tokensOf(expected["tokens"].toArray()));
        QCOMPARE(QString::fromStdString(window.language), expected["language"].toString());
        QCOMPARE(QString::fromStdString(results[0].language), expected["language"].toString());
        QVERIFY(std::abs(window.noSpeechProb - expected["noSpeech"].toDouble()) < 1e-4);
        QCOMPARE(window.fallbacks, 0);
        QCOMPARE(tiny()->progress(), 1.0);
    }

    void silenceGivesNoResult() {
        // 48,000 zero samples, three seconds at Whisper's 16 kHz. The expected answer is an empty
        // list, not one result with empty text.
        const std::vector<float> silence(3 * 16000, 0.0f);
        QVERIFY(tiny()->transcribe(silence, DecodingOptions{}).empty());
    }

    void probePrintsWhatTheLibraryDecodes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("timestamps");
        QTest::newRow("detected language, no timestamps") << QStringList{} << "" << false;
        QTest::newRow("given language with timestamps")
            << QStringList{"--language", "de", "--timestamps"} << "de" << true;
    }
    // Decodes the same audio twice, in the probe's process from the WAV file and in this one from
    // the stored samples, and compares the two. signal.wav and the "signal" reference must
    // therefore hold the same audio.
    void probePrintsWhatTheLibraryDecodes() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(bool, timestamps);
        const QString folder = fixture::path("tiny-f32");
        QProcess probe;
        probe.start(QStringLiteral(WHISPER_PROBE),
                    QStringList{folder, folder, fixture::path("signal.wav"), QStringLiteral("--transcribe")} +
                        arguments);
        // False on a timeout and also when the program couldn't start, so the exit code is read
        // only after a real run.
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        // Standard output must hold one JSON document and nothing else, or the parse gives an
        // empty object and the comparisons below work on empty values.
        const QJsonObject printed = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();

        // The application's options: the defaults, with the language and timestamps of the call.
        DecodingOptions options;
        if (!language.isEmpty())
            options.language = language.toStdString();
        options.withoutTimestamps = !timestamps;
        const auto results = tiny()->transcribe(signal(), options);
        Tokens tokens;
        QJsonArray segments;
        // Tokens are joined across results and windows in order, to match the single flat list
        // that the probe prints.
        for (const auto& r : results) {
            for (const auto& w : r.windows)
                tokens.insert(tokens.end(), w.tokens.begin(), w.tokens.end());
            for (const auto& s : r.segments)
                segments.append(QJsonObject{
                    {"start", s.start}, {"end", s.end}, {"text", QString::fromStdString(s.text)}});
        }
        QCOMPARE(tokensOf(printed["tokens"].toArray()), tokens);
        QCOMPARE(printed["language"].toString(), QString::fromStdString(results.at(0).language));
        const QJsonArray printedSegments = printed["segments"].toArray();
        // Equal sizes are established first, because the loop uses one index for both arrays.
        QCOMPARE(printedSegments.size(), segments.size());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const auto a = printedSegments[i].toObject(), b = segments[i].toObject();
            // The printed times have been through decimal text, so they get a small tolerance,
            // while the text must match exactly.
            QVERIFY(std::abs(a["start"].toDouble() - b["start"].toDouble()) < 1e-6);
            QVERIFY(std::abs(a["end"].toDouble() - b["end"].toDouble()) < 1e-6);
            QCOMPARE(a["text"].toString(), b["text"].toString());
        }
    }

    void probeRejectsTranscribeOptionsAlone() {
        QProcess probe;
        // The three letters only fill the places of the two folders and the audio file.
        // --timestamps without --transcribe must end in exit code 2.
        probe.start(QStringLiteral(WHISPER_PROBE), {"a", "b", "c", "--timestamps"});
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitCode(), 2);
    }

    // The engine over the library: loads the folder, detects the reference's language, reads a file.
    void engineOnTheTinyModel() {
        const QString folder = fixture::path("tiny-f32");
        talvo::WhisperEngine::Models models;
        models.currentModelID = [] { return std::optional<QString>(QStringLiteral("tiny")); };
        models.modelFolder = [folder](const QString&) { return folder; };
        models.tokenizerFolder = [folder](const QString&) { return folder; };
        // No loader is passed, so the engine uses its own, which loads the real library.
        talvo::WhisperEngine engine(models);

        const auto samples = signal();
        const auto said = waitOrThrow(engine.transcribeSamples(samples, std::nullopt));
        QCOMPARE(said.language.value_or(QString()), referenceCase("detected-samples")["language"].toString());
        // Cleaning the text a second time must change nothing, which shows that the engine has
        // already cleaned it.
        QCOMPARE(said.text, talvo::WhisperEngine::clean(said.text));

        // Atomic, so that the callback may run on a thread other than this one.
        std::atomic<int> reports{0};
        std::atomic<double> last{-1};
        const auto segments = waitOrThrow(engine.transcribeFile(
            fixture::path("signal.wav"), QStringLiteral("de"), std::nullopt, [&](double fraction) {
                ++reports;
                last = fraction;
            }));
        QVERIFY(reports >= 1);
        QVERIFY(last >= 0 && last <= 1);
        QVERIFY(!segments.isEmpty());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            QVERIFY(!segments[i].text.isEmpty());
            QVERIFY(segments[i].start <= segments[i].end);
            QVERIFY(segments[i].end <= 5.0 + 1e-6);
            // Segments come in order of start, and equal starts are allowed.
            if (i > 0)
                QVERIFY(segments[i - 1].start <= segments[i].start);
        }
    }

    void engineReportsALoadError() {
        // The folder exists but holds no files. It is declared before the engine, so it is removed
        // only after the engine is gone.
        QTemporaryDir empty;
        talvo::WhisperEngine::Models models;
        models.currentModelID = [] { return std::optional<QString>(QStringLiteral("tiny")); };
        models.modelFolder = [&](const QString&) { return empty.path(); };
        models.tokenizerFolder = [&](const QString&) { return empty.path(); };
        talvo::WhisperEngine engine(models);
        bool failed = false;
        // Only a whisper::Error of kind missingFile counts. Without an exception, or with another
        // kind, failed stays false.
        try {
            waitOrThrow(engine.transcribeSamples(signal(), std::nullopt));
        } catch (const whisper::Error& e) {
            failed = e.kind() == whisper::Error::Kind::missingFile;
        }
        QVERIFY(failed);
        QVERIFY(!engine.isLoaded());
    }
};

// Creates a QCoreApplication without a GUI, which supplies the event loop that waitFor runs on.
QTEST_GUILESS_MAIN(TestWhisperTranscribe)
#include "tst_whisper_transcribe.moc"
