// The classic engine with the real recogniser, on speech that espeak-ng speaks into a file.

#include "speech/PocketSphinxLiveTranscriber.h"
#include "audio/AudioFileReader.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/SpeechError.h"

#include "speech/SpeechSupport.h"

#include <QTest>

#include <mutex>

using namespace talvo;

namespace {

const QString testGrammar = QStringLiteral("#JSGF V1.0;\ngrammar dictation;\npublic <sentence> = hello world | "
                                        "open the door please | this is a test of dictation | send the "
                                        "message to my team;\n");

PocketSphinxLiveTranscriber::Options options(const QString& grammar) {
    PocketSphinxLiveTranscriber::Options o = PocketSphinxLiveTranscriber::defaultOptions();
    o.authorize = [] { return true; };
    o.grammar = grammar;
    // The whole file is queued at once: finish() waits for all of it to be recognised, seconds of work on a
    // busy machine, under the engine's own time-out (which only cuts off a recogniser that stops).
    return o;
}

} // namespace

class TestPocketSphinx : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Feeds the file in the capture's block size, then finishes; the partial texts seen before finish().
    QString recognise(const QString& wav, const QString& grammar, QStringList* partialsBeforeFinish = nullptr,
                      const QStringList& vocabulary = {}) {
        PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), vocabulary, options(grammar));
        auto partials = std::make_shared<test::PartialTexts>();
        const auto error =
            test::startEngine(engine, AudioFormat{16000, 1}, test::PartialTexts::recorder(partials));
        if (error)
            std::rethrow_exception(error);
        AudioFileReader reader(wav);
        while (auto block = reader.read(2048))
            engine.append(*block);
        if (partialsBeforeFinish) {
            // The caller checks that some arrived.
            static_cast<void>(QTest::qWaitFor([&] { return !partials->all().isEmpty(); }, 5000));
            *partialsBeforeFinish = partials->all();
        }
        return QCoro::waitFor(engine.finish());
    }

private slots:
    void initTestCase() {
        if (!PocketSphinxRecognizer::hasModel(PocketSphinxRecognizer::defaultModelFolder()))
            QFAIL("pocketsphinx-en-us is not installed");
    }

    void grammarGivesTheExactSentence_data() {
        QTest::addColumn<QString>("sentence");
        QTest::newRow("short") << "hello world";
        QTest::newRow("long") << "this is a test of dictation";
        QTest::newRow("another") << "send the message to my team";
    }
    void grammarGivesTheExactSentence() {
        QFETCH(QString, sentence);
        const QString wav = test::speak(m_dir, QString::fromLatin1(QTest::currentDataTag()), sentence);
        QVERIFY(!wav.isEmpty());
        QStringList partials;
        QCOMPARE(recognise(wav, testGrammar, &partials), sentence);
        QVERIFY(!partials.isEmpty());
    }

    // The general model hears espeak-ng's voice poorly, and what it hears swings with where the speech
    // falls against its 10 ms frames: at this speed mostly "hello world", at some offsets "the ah world" or
    // "the old world". A word of the sentence always comes through.
    void generalModelHearsTheSpeech() {
        const QString wav = test::speak(m_dir, QStringLiteral("general"), QStringLiteral("hello world"));
        QVERIFY(!wav.isEmpty());
        QStringList partials;
        const QString text = recognise(wav, {}, &partials);
        QVERIFY2(test::wordsInCommon(text, QStringLiteral("hello world")) > 0, qPrintable(text));
        QVERIFY(!partials.isEmpty());
    }

    void vocabularyIsFavoured() {
        ClassicRecognizer::Config config{PocketSphinxRecognizer::defaultModelFolder(),
                                         {},
                                         {QStringLiteral("Send it to Martinez"), QStringLiteral("Talvo"),
                                          QStringLiteral("  "), QStringLiteral("sign off, thanks")}};
        PocketSphinxRecognizer recognizer(config);
        QCOMPARE(recognizer.favouredPhrases(),
                 (QStringList{QStringLiteral("send it to martinez"), QStringLiteral("sign off thanks")}));
        QVERIFY(recognizer.addedWords().isEmpty()); // the general model knows every word the dictionary has
    }

    // Espeak-ng's voice is far from what the model was trained on, so the phrases do not come out whole;
    // with the vocabulary more of their words come out than without it.
    void vocabularyHelpsRecognition_data() {
        QTest::addColumn<QString>("phrase");
        QTest::newRow("a request") << "open the door please";
        QTest::newRow("a sign-off") << "send the message to my team";
    }
    void vocabularyHelpsRecognition() {
        QFETCH(QString, phrase);
        const QString wav = test::speak(m_dir, QString::fromLatin1(QTest::currentDataTag()), phrase);
        QVERIFY(!wav.isEmpty());
        const QString plain = recognise(wav, {});
        const QString favoured = recognise(wav, {}, nullptr, {phrase, QStringLiteral("Talvo"), QString()});
        QVERIFY2(test::wordsInCommon(favoured, phrase) > test::wordsInCommon(plain, phrase),
                 qPrintable(plain + QLatin1String(" / ") + favoured));
    }

    void silenceGivesNoText() {
        PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), {}, options(testGrammar));
        QVERIFY(!test::startEngine(engine, AudioFormat{48000, 2}));
        for (int i = 0; i < 20; ++i)
            engine.append(AudioBlock(AudioFormat{48000, 2}, 2048));
        QCOMPARE(QCoro::waitFor(engine.finish()), QString());
    }

    void unusableGrammar_data() {
        QTest::addColumn<QString>("grammar");
        QTest::newRow("does not parse") << QStringLiteral("not a grammar");
        QTest::newRow("no public rule") << QStringLiteral("#JSGF V1.0;\ngrammar dictation;\n<sentence> = hello world;\n");
    }
    void unusableGrammar() {
        QFETCH(QString, grammar);
        PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), {}, options(grammar));
        const auto error = test::startEngine(engine, AudioFormat{16000, 1});
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const SpeechError& e) {
            QCOMPARE(e.kind(), SpeechError::Case::unavailable);
        }
    }

    void missingModel() {
        auto o = options({});
        o.modelFolder = m_dir.filePath(QStringLiteral("no-model"));
        PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), {}, o);
        const auto error = test::startEngine(engine, AudioFormat{16000, 1});
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const SpeechError& e) {
            QCOMPARE(e.kind(), SpeechError::Case::onDeviceUnavailable);
        }
    }
};

QTEST_GUILESS_MAIN(TestPocketSphinx)
#include "tst_pocketsphinx.moc"
