// File transcription: choosing the path, chunks of the classic recogniser, word grouping, temporary
// copies, and the Whisper and analyser paths. Spoken fixtures are made at test time with espeak-ng,
// sox and ffmpeg.

#include "audio/AudioError.h"
#include "fakes/FakeSpeechAnalyzer.h"
#include "fakes/FakeWhisperPipeline.h"
#include "model/Cancellation.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "speech/FileTranscriber.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/SpeechEngines.h"
#include "speech/SpeechError.h"
#include "speech/SpeechSupport.h"
#include "speech/WhisperEngine.h"
#include "speechmodels/ModelManager.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <mutex>

using namespace talvo;

namespace {

// The grammar allows three phrases, repeated one or more times. The real recogniser can then
// return no other words, which is what makes an exact comparison of its output possible.
const QString testGrammar =
    QStringLiteral("#JSGF V1.0;\ngrammar files;\npublic <talk> = (hello world | open the "
                   "door please | send the message to my team)+;\n");

using Words = std::vector<FileTranscriber::Word>;

// A recogniser that hears one word per chunk and records what it was given.
struct ScriptedRecognizer : FileTranscriber::WordRecognizer {
    // Shared by the test and the recognisers made for it, so the record can still be read once the
    // transcription has finished and its recogniser is gone.
    struct Log {
        // Guards chunkSamples, since recognition need not run on the test's thread. The answers
        // and the hook are set before a transcription starts and are only read during it.
        std::mutex lock;
        std::vector<std::size_t> chunkSamples;
        std::vector<Words> answers; // per chunk; chunks beyond the list hear "word" at 1-2 s
        // Runs after the chunk was recorded and before its answer is given. It may cancel the
        // transcription or throw, and a chunk that throws still counts in chunkSamples.
        std::function<void(int chunk)> onChunk;
    };
    std::shared_ptr<Log> log;

    Words recognizeWords(std::span<const std::int16_t> samples) override {
        int chunk;
        {
            std::lock_guard guard(log->lock);
            // The size before the push is the index of this chunk, so the first chunk is 0.
            chunk = int(log->chunkSamples.size());
            log->chunkSamples.push_back(samples.size());
        }
        // Called after the lock is released, so the hook may itself look at the log without
        // blocking.
        if (log->onChunk)
            log->onChunk(chunk);
        // An empty entry in the list is an answer too: it stands for a silent chunk and does not
        // lead to the default word.
        if (std::size_t(chunk) < log->answers.size())
            return log->answers[std::size_t(chunk)];
        return {{QStringLiteral("word"), 1.0, 2.0}};
    }
};

// Holds one of two results: the segments with a null error, or the error with an empty list.
struct Outcome {
    QList<TranscriptSegment> segments;
    std::exception_ptr error;
};

// Turns an exception into a value, so a test can look at a failure as easily as at a result. The
// task is taken by value, which keeps it alive in this coroutine's frame while it is awaited.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<QList<TranscriptSegment>> task) {
    Outcome outcome;
    try {
        outcome.segments = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// The pointer must not be null, since rethrowing a null one is undefined. The tests check
// outcome.error before they call this. An exception not derived from std::exception passes through
// to the caller.
QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    }
}

QStringList textsOf(const QList<TranscriptSegment>& segments) {
    QStringList texts;
    for (const auto& s : segments)
        texts.append(s.text);
    return texts;
}

// True only when the program started, ended within two minutes, did not crash and returned 0. The
// exit code comes last because it means nothing after a crash. A program that is not installed
// gives false, so the calling test fails.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

class TestFileTranscriber : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_tmp;   // the process's temporary folder, watched for leftovers
    QString m_hello; // "hello world", 16 kHz mono
    QString m_two;   // "hello world", a pause, "open the door please"
    QString m_long;  // 120 s of repeated speech
    QString m_video; // m_two as the sound of a small video
    // Its functions read the three members below at the time of each call, so a test changes the
    // engine's surroundings just by setting a member before it transcribes.
    SpeechEngines m_engines;
    // The answer of classicModelPresent. With no Whisper model set, false means that speech is not
    // authorised.
    bool m_authorized = true;
    std::optional<QString> m_whisperModel;
    bool m_analyzer = false;
    // Declared before m_prefs, which is built on it, so it is destroyed after m_prefs.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<Prefs> m_prefs;

    // With a log the classic path gets the scripted recogniser. Without one makeRecognizer stays
    // unset and the real recogniser runs with the default model.
    FileTranscriber::Services services(std::shared_ptr<ScriptedRecognizer::Log> log = {}) {
        FileTranscriber::Services s;
        s.engines = &m_engines;
        s.classic.modelFolder = PocketSphinxRecognizer::defaultModelFolder();
        if (log)
            s.makeRecognizer = [log](const ClassicRecognizer::Config&) {
                // Each call makes a new recogniser, but they write to the same log, so the
                // numbering of the chunks goes on across them.
                auto r = std::make_unique<ScriptedRecognizer>();
                r->log = log;
                return r;
            };
        return s;
    }

    // Waits for the whole transcription and returns its outcome, so a test needs no coroutine of
    // its own. The references to the path and the services stay valid because the call does not
    // return earlier. The speaker is "Ana" throughout.
    Outcome transcribe(const QString& path, const FileTranscriber::Services& s,
                       SpeechEngineChoice engine = SpeechEngineChoice::classic,
                       FileTranscriber::Progress progress = {},
                       std::shared_ptr<const Cancellation> cancel = {},
                       const QString& locale = QStringLiteral("en_US")) {
        return QCoro::waitFor(outcomeOf(FileTranscriber::transcribe(
            path, locale, engine, QStringLiteral("Ana"), std::move(progress), std::move(cancel), s)));
    }

    // Joins the inputs one after another into a file in m_dir. sox expects the effects behind the
    // output's name, hence the order of the arguments. Returns the path, or an empty string when
    // sox fails, so the caller has to check it.
    QString sox(const QString& name, const QStringList& inputs, const QStringList& effects = {}) {
        const QString out = m_dir.filePath(name);
        return run(QStringLiteral("sox"), inputs + QStringList{out} + effects) ? out : QString();
    }

    QStringList leftovers() const { return QDir(m_tmp).entryList(QDir::Files | QDir::NoDotAndDotDot); }

private slots:
    // Makes the recordings once for the whole class, because speech synthesis and encoding are
    // slow. The later ones are built from the earlier ones, so the order of the steps matters.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Temporary copies go to a folder of this test's own, so leftovers can be seen.
        m_tmp = m_dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(m_tmp));
        // QDir::tempPath() reads this variable on Unix, so it has to be set before the first
        // transcription makes a copy. m_dir was created earlier, as a member, and is not affected.
        qputenv("TMPDIR", QFile::encodeName(m_tmp));

        m_hello = test::speak(m_dir, QStringLiteral("hello"), QStringLiteral("hello world"));
        const QString open =
            test::speak(m_dir, QStringLiteral("open"), QStringLiteral("open the door please"));
        QVERIFY(!m_hello.isEmpty() && !open.isEmpty());
        // 1.5 s of silence is longer than the 0.9 s gap at which groupWords() starts a new
        // segment. Rate and channels match the speech, because sox joins only inputs that agree in
        // both.
        QVERIFY(
            run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                        QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                        QStringLiteral("16"), m_dir.filePath(QStringLiteral("pause.wav")),
                                        QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("1.5")}));
        m_two = sox(QStringLiteral("two.wav"), {m_hello, m_dir.filePath(QStringLiteral("pause.wav")), open});
        // The recording is played 41 times in all, then 120 s of silence is added and the result
        // is cut at 120 s. The padding guarantees enough length however fast the voice speaks, so
        // the file has 120 × 16000 = 1,920,000 samples.
        m_long =
            sox(QStringLiteral("long.wav"), {m_two},
                {QStringLiteral("repeat"), QStringLiteral("40"), QStringLiteral("pad"), QStringLiteral("0"),
                 QStringLiteral("120"), QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("120")});
        QVERIFY(!m_two.isEmpty() && !m_long.isEmpty());
        m_video = m_dir.filePath(QStringLiteral("talk.mp4"));
        // The test picture has no end of its own, so -shortest stops the video when the sound
        // ends. The sound is stereo at 44.1 kHz, which forces a conversion before the recogniser
        // can use it.
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=64x48:rate=5"), QStringLiteral("-i"), m_two,
                     QStringLiteral("-shortest"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                     QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ar"),
                     QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"), m_video}));

        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("Talvo.json")));
        m_prefs = std::make_unique<Prefs>(*m_defaults, QStringLiteral("en_US"));
        // Reads the setting on each call and keeps no copy, so a language set by a test counts for
        // its next transcription.
        m_engines.decodingLanguage = [this] { return m_prefs->whisperDecodingLanguage(); };
        m_engines.installedWhisperModel = [this] { return m_whisperModel; };
        m_engines.analyzerAvailable = [this] { return m_analyzer; };
        m_engines.classicModelPresent = [this] { return m_authorized; };
    }

    // Runs before each test and before each row of a table, so no row inherits what the one before
    // it switched on. The language needs a reset too, because it lives in the shared settings.
    void init() {
        m_authorized = true;
        m_whisperModel.reset();
        m_analyzer = false;
        m_prefs->setWhisperLanguage(QStringLiteral("auto"));
    }

    // Runs after each row, also after those that fail or are cancelled on purpose. A temporary
    // copy left behind on any path therefore fails the test that made it.
    void cleanup() { QCOMPARE(leftovers(), QStringList()); }

    // Shows the limits of the grouping: a gap over 0.9 s, a sentence end once the segment would
    // pass 6 s, and a length over 18 s.
    void groupsWords_data() {
        QTest::addColumn<Words>("words");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("bounds"); // start and end of each segment, offset 50 added

        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("no words, no segments") << Words{} << QStringList{} << QList<double>{};
        QTest::newRow("a gap of exactly 0.9 s keeps one segment")
            << Words{{"one", 0, 0.5}, {"two", 1.4, 2}} << QStringList{"one two"} << QList<double>{50, 52};
        // This row settles that the limit itself does not split. In doubles 1.4 - 0.5 comes out
        // slightly below 0.9, so the row above would pass even if equality split, while 0.9 - 0 is
        // exactly the limit.
        QTest::newRow("a gap of 0.9 s from zero keeps one segment")
            << Words{{"one", 0, 0}, {"two", 0.9, 1}} << QStringList{"one two"} << QList<double>{50, 51};
        QTest::newRow("a gap of 0.91 s starts a segment")
            << Words{{"one", 0, 0.5}, {"two", 1.41, 2}} << QStringList{"one", "two"}
            << QList<double>{50, 50.5, 51.41, 52};
        // With "because" the segment would run to 6.5 s, and its text so far ends in a question
        // mark, so it is closed at 5.8 s. The gap of 0.2 s alone would not split it.
        QTest::newRow("a question over 6 s ends before the next word")
            << Words{{"why?", 0, 5.8}, {"because", 6, 6.5}} << QStringList{"why?", "because"}
            << QList<double>{50, 55.8, 56, 56.5};
        QTest::newRow("a sentence end within 6 s stays")
            << Words{{"yes.", 0, 5}, {"sure", 5.2, 5.9}} << QStringList{"yes. sure"}
            << QList<double>{50, 55.9};
        // The times are those of the question row and only the mark is missing, which shows that
        // punctuation and not length decides here.
        QTest::newRow("without the question mark the segment goes on")
            << Words{{"why", 0, 5.8}, {"because", 6, 6.5}} << QStringList{"why because"}
            << QList<double>{50, 56.5};
        QTest::newRow("a segment of exactly 18 s stays")
            << Words{{"a", 0, 9}, {"b", 9.5, 18}} << QStringList{"a b"} << QList<double>{50, 68};
        // Taking in "c" would stretch the segment to 18.2 s, so it closes at 17.5 s although the
        // gap is just 0.1 s and no sentence ends there.
        QTest::newRow("a segment over 18 s ends")
            << Words{{"a", 0, 9}, {"b", 9.5, 17.5}, {"c", 17.6, 18.2}} << QStringList{"a b", "c"}
            << QList<double>{50, 67.5, 67.6, 68.2};
        // Comparisons with NaN are false, so none of the three limits can be passed, not even
        // after "b." with its full stop. The segment keeps NaN as its start and end.
        QTest::newRow("words without times never split")
            << Words{{"a", nan, nan}, {"b.", nan, nan}, {"c", nan, nan}} << QStringList{"a b. c"}
            << QList<double>{nan, nan};
    }

    void groupsWords() {
        QFETCH(Words, words);
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, bounds);
        const auto segments = FileTranscriber::groupWords(words, QStringLiteral("Ana"), 50);
        QCOMPARE(textsOf(segments), texts);
        // Segment i has its start at bounds[2i] and its end at bounds[2i + 1]. The comparison of
        // the texts above has already fixed the number of segments, so the index stays inside the
        // list.
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const double start = bounds[2 * i];
            const double end = bounds[2 * i + 1];
            // NaN is not equal to itself, so it needs a check of its own.
            if (std::isnan(start)) {
                QVERIFY(std::isnan(segments[i].start) && std::isnan(segments[i].end));
            } else {
                // Adding the offset rounds the times, so the comparison allows a tiny relative
                // error. That works because the expected values are 50 or more; near zero a
                // relative error would be useless.
                QVERIFY2(qFuzzyCompare(segments[i].start, start),
                         qPrintable(QString::number(segments[i].start)));
                QVERIFY2(qFuzzyCompare(segments[i].end, end), qPrintable(QString::number(segments[i].end)));
            }
            QCOMPARE(segments[i].speaker, std::optional<QString>(QStringLiteral("Ana")));
            QVERIFY(!segments[i].id.isNull());
        }
        // Two segments of one call must be distinguishable, so their identifiers have to differ.
        if (segments.size() > 1)
            QVERIFY(segments[0].id != segments[1].id);
    }

    // The decoder mixes markers and noises with the words. Those become an empty string, while a
    // word loses only the number of its pronunciation.
    void keepsOnlySpokenWords_data() {
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("plain word") << "hello"
                                    << "hello";
        QTest::newRow("alternative pronunciation") << "read(2)"
                                                   << "read";
        QTest::newRow("tenth pronunciation") << "the(10)"
                                             << "the";
        QTest::newRow("sentence start") << "<s>"
                                        << "";
        QTest::newRow("sentence end") << "</s>"
                                      << "";
        QTest::newRow("silence") << "<sil>"
                                 << "";
        QTest::newRow("noise") << "[NOISE]"
                               << "";
        QTest::newRow("speech noise") << "[SPEECH]"
                                      << "";
        QTest::newRow("filler") << "++UM++"
                                << "";
        QTest::newRow("breath") << "++BREATH++"
                                << "";
        // Only a number in parentheses at the end of the word is a pronunciation mark. Here the
        // parentheses hold a letter and more text follows, so nothing is cut.
        QTest::newRow("parentheses inside a word stay") << "a(b)c"
                                                        << "a(b)c";
    }

    void keepsOnlySpokenWords() {
        QFETCH(QString, decoder);
        QFETCH(QString, spoken);
        QCOMPARE(PocketSphinxRecognizer::spokenWord(decoder), spoken);
    }

    // Names are compared by code point after composing, so capitals come before small letters and
    // É comes after both: English, Zulu, abc, Émile, Éwe. Without composing, the plain E at the
    // start of Émile would put it between English and Zulu.
    void sortsLanguagesByComposedCodePoints() {
        const QHash<QString, QString> names{{"zu", "Zulu"},
                                            {"xx", QStringLiteral("\u00c9we")},    // composed É
                                            {"yy", QStringLiteral("E\u0301mile")}, // É decomposed
                                            {"en", "English"},
                                            {"ab", "abc"}};
        const QStringList sorted = FileTranscriber::sortedByDisplayName(
            {"xx", "zu", "ab", "yy", "en"}, [&](const QString& id) { return names.value(id); });
        QCOMPARE(sorted, (QStringList{"en", "zu", "ab", "yy", "xx"}));
        QCOMPARE(FileTranscriber::supportedLanguages(), QStringList{QStringLiteral("en_US")});
    }

    void classicPathHearsFiftySecondChunks() {
        auto log = std::make_shared<ScriptedRecognizer::Log>();
        // The first chunk is silent and the second hears two words. The third has no entry, so it
        // gets the default word at 1 to 2 s.
        log->answers = {{}, {{"first", 0.5, 1.0}, {"second", 49.0, 49.9}}};
        QList<double> progress;
        // The progress callback may come from another thread than the one that reads the list.
        std::mutex lock;
        const Outcome outcome = transcribe(m_long, services(log), SpeechEngineChoice::classic, [&](double f) {
            std::lock_guard guard(lock);
            progress.append(f);
        });
        QVERIFY(!outcome.error);
        // 50 s at 16 kHz make 800,000 samples. The last chunk holds the remaining 20 s, 320,000
        // samples, and is not padded to full length.
        QCOMPARE(log->chunkSamples, (std::vector<std::size_t>{800000, 800000, 320000}));
        QCOMPARE(progress.size(), 3);
        // Progress is the end of the finished chunk divided by the file's length, so 50 of 120 s
        // and then 100 of 120 s. It moves on after the silent chunk as well.
        QVERIFY(qFuzzyCompare(progress[0], 50.0 / 120));
        QVERIFY(qFuzzyCompare(progress[1], 100.0 / 120));
        QCOMPARE(progress[2], 1.0);
        // The silent first chunk gives nothing; the second one's words are shifted by 50 s; the third by 100
        // s.
        QCOMPARE(textsOf(outcome.segments), (QStringList{"first", "second", "word"}));
        // Times within a chunk become times in the file: 50 + 0.5 here, 50 + 49.9 for the end of
        // the second word and 100 + 1 for the third chunk.
        QCOMPARE(outcome.segments[0].start, 50.5);
        QCOMPARE(outcome.segments[1].end, 99.9);
        QCOMPARE(outcome.segments[2].start, 101.0);
        QCOMPARE(outcome.segments[2].speaker, std::optional<QString>(QStringLiteral("Ana")));
    }

    // The limit belongs to the short side: 0.3 s gives an empty result without an error, and 0.31
    // s is already passed to the recogniser as one chunk.
    void shortFilesStartNoEngine_data() {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("chunks");
        QTest::newRow("0.3 s: nothing") << "0.3" << 0;
        QTest::newRow("0.31 s: transcribed") << "0.31" << 1;
    }

    void shortFilesStartNoEngine() {
        QFETCH(QString, seconds);
        QFETCH(int, chunks);
        const QString file = m_dir.filePath(QStringLiteral("short-%1.wav").arg(seconds));
        QVERIFY(run(QStringLiteral("sox"),
                    {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                     file, QStringLiteral("trim"), QStringLiteral("0"), seconds}));
        auto log = std::make_shared<ScriptedRecognizer::Log>();
        const Outcome outcome = transcribe(file, services(log));
        QVERIFY(!outcome.error);
        QCOMPARE(int(log->chunkSamples.size()), chunks);
        // The scripted recogniser hears one word in a chunk, so the number of segments equals the
        // number of chunks.
        QCOMPARE(outcome.segments.size(), chunks);
    }

    void cancelStopsBeforeTheNextChunk() {
        auto cancel = std::make_shared<Cancellation>();
        auto log = std::make_shared<ScriptedRecognizer::Log>();
        // Cancels while the first of three chunks is being recognised, so the test does not depend
        // on timing.
        log->onChunk = [cancel](int) { cancel->cancel(); };
        const Outcome outcome = transcribe(m_long, services(log), SpeechEngineChoice::classic, {}, cancel);
        QVERIFY(outcome.error);
        // Cancelling ends in an exception of its own type and not in a partial list, so a caller
        // can tell it from a failure and from a short result.
        QVERIFY_THROWS_EXCEPTION(FileTranscriber::Cancelled, std::rethrow_exception(outcome.error));
        QCOMPARE(log->chunkSamples.size(), std::size_t(1)); // the running chunk was finished first
    }

    // An empty model folder keeps the default one. Each row breaks a single condition, so the
    // message shows which check found it.
    void classicFailures_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("modelFolder");
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<QString>("message");
        QTest::newRow("not authorised") << "hello"
                                        << "en_US"
                                        << "" << false
                                        << "Talvo needs a speech model to recognise speech. Install the "
                                           "pocketsphinx-en-us package, or download a Whisper model in "
                                           "Settings \u203a Languages.";
        QTest::newRow("a language the recogniser lacks")
            << "hello"
            << "de_DE"
            << "" << true
            << "On-device speech recognition doesn't support German (Germany). Pick another language in "
               "Settings \u203a Dictation.";
        // Permission is given here, so this error comes from the folder itself: a positive answer
        // about permission does not replace the check that the model can be used.
        QTest::newRow("no model")
            << "hello"
            << "en_US"
            << "/nonexistent" << true
            << "The on-device speech model for English (United States) isn't installed. "
               "Install the pocketsphinx-en-us package, or switch the engine in Settings.";
        // The message names the file without its folder. The name ends in .wav, so the content and
        // not the extension decides whether it can be read.
        QTest::newRow("not a media file")
            << "text"
            << "en_US"
            << "" << true << QString::fromUtf8("Couldn't read the audio in “notes.wav”.");
    }

    void classicFailures() {
        QFETCH(QString, file);
        QFETCH(QString, locale);
        QFETCH(QString, modelFolder);
        QFETCH(bool, authorized);
        QFETCH(QString, message);
        QString path = m_hello;
        if (file == QLatin1String("text")) {
            path = m_dir.filePath(QStringLiteral("notes.wav"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("these are notes, not sound");
        }
        m_authorized = authorized;
        FileTranscriber::Services s = services();
        if (!modelFolder.isEmpty())
            s.classic.modelFolder = modelFolder;
        const Outcome outcome = transcribe(path, s, SpeechEngineChoice::classic, {}, {}, locale);
        QVERIFY(outcome.error);
        QCOMPARE(messageOf(outcome.error), message);
    }

    // The second of three chunks fails. The words of the first are not returned, and the third is
    // never given to the recogniser, hence two recorded chunks.
    void recognitionFailureEndsTheTranscription() {
        auto log = std::make_shared<ScriptedRecognizer::Log>();
        log->onChunk = [](int chunk) {
            if (chunk == 1)
                throw SpeechError::unavailable();
        };
        const Outcome outcome = transcribe(m_long, services(log));
        QVERIFY(outcome.error);
        QCOMPARE(messageOf(outcome.error), SpeechError::unavailable().message());
        QCOMPARE(log->chunkSamples.size(), std::size_t(2));
    }

    // The real recogniser with a grammar hears exactly what was said; the pause splits the segments.
    void grammarGivesExactSegments_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << "two";
        QTest::newRow("video, through a temporary copy") << "video";
    }

    void grammarGivesExactSegments() {
        QFETCH(QString, file);
        FileTranscriber::Services s = services();
        s.classic.grammar = testGrammar;
        QList<double> progress;
        const Outcome outcome =
            transcribe(file == QLatin1String("video") ? m_video : m_two, s, SpeechEngineChoice::classic,
                       [&](double f) { progress.append(f); });
        QVERIFY2(!outcome.error, qPrintable(outcome.error ? messageOf(outcome.error) : QString()));
        // Joining the texts checks their number and their content in one comparison, so the
        // accesses to segments 0 and 1 below are within bounds.
        QCOMPARE(textsOf(outcome.segments).join(QLatin1Char('|')),
                 QStringLiteral("hello world|open the door please"));
        QVERIFY(outcome.segments[0].start >= 0 && outcome.segments[0].end <= outcome.segments[1].start);
        // The pause has to show up in the times as well, and a gap above 0.9 s is the reason for
        // the split.
        QVERIFY(outcome.segments[1].start - outcome.segments[0].end > 0.9);
        QVERIFY(outcome.segments[1].end < 6);
        // The recording fits into one chunk of 50 s, so progress is reported once, directly with
        // 1.
        QCOMPARE(progress, QList<double>{1.0});
    }

    // The general model on two minutes of speech: weak properties only, since it hears espeak poorly.
    void generalModelOnTwoMinutes() {
        QList<double> progress;
        const Outcome outcome = transcribe(m_long, services(), SpeechEngineChoice::classic,
                                           [&](double f) { progress.append(f); });
        QVERIFY2(!outcome.error, qPrintable(outcome.error ? messageOf(outcome.error) : QString()));
        QCOMPARE(progress.size(), 3);
        QVERIFY(qFuzzyCompare(progress[0], 50.0 / 120));
        QVERIFY(qFuzzyCompare(progress[1], 100.0 / 120));
        QCOMPARE(progress[2], 1.0);
        // Each of the three chunks must give at least one segment, and the flags below check that
        // they really come from different chunks.
        QVERIFY(outcome.segments.size() >= 3);
        bool chunkSeen[3] = {false, false, false};
        double previous = -1;
        static const QRegularExpression marker(QStringLiteral("[<>\\[\\]()+]"));
        for (const auto& segment : outcome.segments) {
            // The chunk follows from the start time: a segment at 101 s gives 101 / 50, cut to 2,
            // the third chunk.
            const int chunk = int(segment.start / 50);
            QVERIFY(chunk >= 0 && chunk < 3);
            chunkSeen[chunk] = true;
            // Words are grouped chunk by chunk, so no segment may reach past its chunk's end. The
            // small allowance covers rounding when the offset is added.
            QVERIFY2(
                segment.end <= (chunk + 1) * 50.0 + 1e-9,
                qPrintable(QStringLiteral("%1 to %2 spans two chunks").arg(segment.start).arg(segment.end)));
            QVERIFY(segment.start >= previous);
            previous = segment.start;
            QVERIFY(!segment.text.isEmpty());
            // None of these characters may be left in a text, since they belong to the decoder's
            // markers and pronunciation numbers that spokenWord() removes.
            QVERIFY2(!segment.text.contains(marker), qPrintable(segment.text));
        }
        QVERIFY(chunkSeen[0] && chunkSeen[1] && chunkSeen[2]);
    }

    // The program's engines read the language through the settings: a change made there (the settings
    // window, the tray's menu) reaches the next file without a restart.
    void languageChangedInTheSettingsReachesTheNextFile_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("told"); // empty: Whisper detects the language
        QTest::newRow("another code") << u"de"_qs << u"de"_qs;
        QTest::newRow("auto detects") << u"auto"_qs << QString();
    }
    void languageChangedInTheSettingsReachesTheNextFile() {
        QFETCH(QString, setting);
        QFETCH(QString, told);
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(u"Talvo.json"_qs));
        Prefs prefs(defaults, u"en_US"_qs);
        // The download address points at this machine, so the test needs no network. The model is
        // set up by hand below.
        ModelManager models(folder.filePath(u"Models"_qs), prefs, QUrl(u"http://127.0.0.1:9/"_qs));
        const QString installed = models.modelFolder(ModelManager::catalog().first().id);
        QVERIFY(QDir().mkpath(installed));
        // A folder with an empty .complete file is enough for the manager to count the model as
        // installed. The temporary QFile creates the file and closes it at the end of the
        // statement.
        QVERIFY(QFile(installed + u"/.complete"_qs).open(QIODevice::WriteOnly));
        auto pipe = std::make_shared<FakeWhisperPipeline>();
        // One result for each of the two transcriptions that follow.
        pipe->results = {FakeWhisperPipeline::result("", "es", {{0.0f, 1.0f, " uno", {}}}),
                         FakeWhisperPipeline::result("", "de", {{0.0f, 1.0f, " eins", {}}})};
        WhisperEngine whisper(WhisperEngine::modelsOf(models),
                              [pipe](const QString&, const QString&) { return pipe; });
        // The engines are built once and used for both files. Rebuilding them after the change
        // would hide a language that was copied when they were made.
        SpeechEngines engines =
            SpeechEngines::over(models, whisper, prefs, std::make_shared<FakeSpeechAnalyzer>());
        FileTranscriber::Services s = services();
        s.engines = &engines;
        s.whisper = &whisper;

        // The first run starts from a definite language, so the second must replace it. With
        // "auto" in particular, an old "es" that stayed behind would be noticed.
        prefs.setWhisperLanguage(u"es"_qs);
        QVERIFY(!transcribe(m_hello, s, SpeechEngineChoice::automatic).error);
        QCOMPARE(pipe->lastOptions.language, std::optional<std::string>("es"));

        prefs.setWhisperLanguage(setting);
        QVERIFY(!transcribe(m_hello, s, SpeechEngineChoice::automatic).error);
        // Both files must have gone through Whisper; otherwise the options compared next would
        // still be those of the first run.
        QCOMPARE(pipe->calls.load(), 2);
        QCOMPARE(pipe->lastOptions.language,
                 told.isEmpty() ? std::nullopt : std::optional<std::string>(told.toStdString()));
    }

    void whisperPathGetsTheReadableFileAndLanguage_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("failure");
        QTest::newRow("wav") << false << "";
        QTest::newRow("video: the temporary copy, removed after") << true << "";
        QTest::newRow("a failing transcription still removes the copy") << true << "model exploded";
    }

    // Whisper reads files by path. A recording it can read is passed as it is, while a video's
    // sound is first copied to a temporary file that must be gone afterwards.
    void whisperPathGetsTheReadableFileAndLanguage() {
        QFETCH(bool, video);
        QFETCH(QString, failure);
        auto pipe = std::make_shared<FakeWhisperPipeline>();
        // With an empty text the fake succeeds; any other text becomes the message of the error it
        // throws.
        pipe->failure = failure.toStdString();
        // The segments are out of order and have stray spaces on purpose. The result has to be
        // sorted by start time and trimmed.
        pipe->results = {
            FakeWhisperPipeline::result("", "de", {{1.5f, 2.0f, " zwei", {}}, {0.0f, 1.0f, "eins ", {}}})};
        WhisperEngine::Models models;
        // The folders only have to exist in name, because the function passed to the engine
        // returns the fake pipeline whatever paths it gets.
        models.currentModelID = [] { return std::optional<QString>(QStringLiteral("small")); };
        models.modelFolder = [this](const QString&) { return m_dir.path(); };
        models.tokenizerFolder = [this](const QString&) { return m_dir.path(); };
        WhisperEngine whisper(models, [pipe](const QString&, const QString&) { return pipe; });
        // The choice of the engine asks m_engines, while the Whisper engine asks its own Models.
        // Both have to report a model for the file to be transcribed.
        m_whisperModel = QStringLiteral("small");
        m_prefs->setWhisperLanguage(QStringLiteral("de"));
        // The scripted recogniser is there only to show that the classic path was not touched.
        auto log = std::make_shared<ScriptedRecognizer::Log>();
        FileTranscriber::Services s = services(log);
        s.whisper = &whisper;

        const Outcome outcome = transcribe(video ? m_video : m_hello, s, SpeechEngineChoice::automatic);
        QCOMPARE(pipe->calls.load(), 1);
        QVERIFY(log->chunkSamples.empty());
        QCOMPARE(pipe->lastOptions.language, std::optional<std::string>("de"));
        if (video)
            QVERIFY(pipe->lastPath.endsWith(QLatin1String(".m4a")) && pipe->lastPath.startsWith(m_tmp));
        else
            QCOMPARE(pipe->lastPath, m_hello);
        if (!failure.isEmpty()) {
            QVERIFY(outcome.error);
            // The engine's own message arrives unchanged. Whether the copy was removed is checked
            // by cleanup(), which also runs after the early return below.
            QCOMPARE(messageOf(outcome.error), failure);
            return;
        }
        QVERIFY(!outcome.error);
        QCOMPARE(textsOf(outcome.segments), (QStringList{"eins", "zwei"}));
        QCOMPARE(outcome.segments[1].speaker, std::optional<QString>(QStringLiteral("Ana")));
    }

    // Neither Whisper nor the analyser is available, so the file still gets transcribed, by the
    // classic recogniser and in one chunk, without an error about the missing model.
    void whisperWithoutModelFallsToClassic() {
        m_whisperModel.reset();
        auto log = std::make_shared<ScriptedRecognizer::Log>();
        const Outcome outcome = transcribe(m_hello, services(log), SpeechEngineChoice::whisper);
        QVERIFY(!outcome.error);
        QCOMPARE(log->chunkSamples.size(), std::size_t(1));
    }

    void analyzerPathKeepsFinalResults() {
        m_analyzer = true;
        auto analyzer = std::make_shared<FakeSpeechAnalyzer>();
        FakeAnalyzerSession* session = analyzer->session;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Each entry holds text, whether it is final, start and duration. The second is not final
        // and the third is blank, so both are dropped; the fourth has no times, and the last runs
        // to 2.5 + 9 = 11.5 s, far beyond the recording.
        session->finalResults = {{QStringLiteral(" hello world "), true, 0.3, 0.8},
                                 {QStringLiteral("still changing"), false, 1.0, 0.5},
                                 {QStringLiteral("   "), true, 1.2, 0.3},
                                 {QStringLiteral("open the door"), true, nan, nan},
                                 {QStringLiteral("please"), true, 2.5, 9.0}};
        // The whole file goes into the analyser's input, in its format, before it is finalised.
        std::size_t frames = 0;
        bool inputFinished = false;
        // Counts the frames only when the session is finalised. Had the input been closed or
        // filled later than that, the flag would be false or the count too low.
        session->onFinalize = [&](AnalyzerInputStream& input) {
            inputFinished = input.isFinished();
            while (auto buffer = input.tryNext())
                frames += buffer->channels.front().size();
        };
        auto log = std::make_shared<ScriptedRecognizer::Log>();
        FileTranscriber::Services s = services(log);
        s.analyzer = analyzer;
        QList<double> progress;
        const Outcome outcome =
            transcribe(m_hello, s, SpeechEngineChoice::apple, [&](double f) { progress.append(f); });
        QVERIFY2(!outcome.error, qPrintable(outcome.error ? messageOf(outcome.error) : QString()));
        QVERIFY(log->chunkSamples.empty());
        QCOMPARE(session->finalizes, 1);
        // The segments keep the order in which the results came and are not sorted: the second
        // starts at 0, before the first. The spaces around the first text are trimmed.
        QCOMPARE(textsOf(outcome.segments), (QStringList{"hello world", "open the door", "please"}));
        QCOMPARE(outcome.segments[0].start, 0.3);
        // The end is start plus duration, 0.3 + 0.8.
        QCOMPARE(outcome.segments[0].end, 1.1);
        QCOMPARE(outcome.segments[1].start, 0.0); // no range: starts at 0, ends where it starts
        QCOMPARE(outcome.segments[1].end, 0.0);
        // Five results lead to two reports, so a result that is dropped or has no times does not
        // move the progress.
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress[1], 1.0); // an end past the duration reports 1
        QVERIFY(inputFinished);
        // At 16 kHz this means more than one second and less than about 2.1 s of sound, so the
        // recording went in as a whole and not twice.
        QVERIFY2(frames > 16000 && frames < 2 * 16000 + 1600, qPrintable(QString::number(frames)));
    }

    void analyzerWithoutTheLanguage() {
        m_analyzer = true;
        auto analyzer = std::make_shared<FakeSpeechAnalyzer>();
        // The fake now finds no matching locale for any request, although the analyser itself
        // stays available.
        analyzer->supported.reset();
        FileTranscriber::Services s = services();
        s.analyzer = analyzer;
        const Outcome outcome =
            transcribe(m_hello, s, SpeechEngineChoice::apple, {}, {}, QStringLiteral("de_DE"));
        QVERIFY(outcome.error);
        // The error names the language the way localeDisplayName() does by default. The
        // transcription fails and does not move on to the classic recogniser.
        QCOMPARE(messageOf(outcome.error),
                 SpeechError::unsupportedLanguage(localeDisplayName("de_DE")).message());
    }
};

QTEST_GUILESS_MAIN(TestFileTranscriber)
#include "tst_filetranscriber.moc"
