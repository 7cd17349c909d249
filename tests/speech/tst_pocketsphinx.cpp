// The classic engine with the real recogniser, on speech that espeak-ng speaks into a file.

#include "speech/PocketSphinxLiveTranscriber.h"
#include "audio/AudioFileReader.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/SpeechError.h"

#include "speech/SpeechSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <future>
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

// What one recogniser heard in a file: its text and, when asked for, its words with their times.
struct Heard {
    QString text;
    std::vector<RecognizedWord> words;
    bool operator==(const Heard&) const = default;
};

Heard hear(PocketSphinxRecognizer& recognizer, const QString& wav) {
    AudioFileReader reader(wav);
    std::vector<std::int16_t> samples;
    while (auto block = reader.read(2048)) {
        recognizerSamples(*block, samples);
        if (!recognizer.process(samples.data(), samples.size()))
            return {};
    }
    Heard heard;
    heard.text = recognizer.finishUtterance();
    heard.words = recognizer.words();
    return heard;
}

char* toString(const Heard& heard) {
    QString text = heard.text + QLatin1String(" |");
    for (const RecognizedWord& word : heard.words)
        text += QStringLiteral(" %1 %2-%3").arg(word.text).arg(word.start).arg(word.end);
    return qstrdup(qPrintable(text));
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

    // The installed acoustic model with a dictionary and a language model of a few words: loads in a
    // fraction of a second.
    QString smallModel() {
        const QString folder = m_dir.filePath(QStringLiteral("small-model"));
        if (QDir(folder).exists())
            return folder;
        const QString installed = PocketSphinxRecognizer::defaultModelFolder();
        QDir().mkpath(folder);
        QFile::link(installed + QStringLiteral("/en-us"), folder + QStringLiteral("/en-us"));
        QFile dictionary(folder + QStringLiteral("/cmudict-en-us.dict"));
        if (dictionary.open(QIODevice::WriteOnly))
            dictionary.write("door D AO R\nhello HH AH L OW\nopen OW P AH N\nplease P L IY Z\nthe DH AH\n"
                             "world W ER L D\n");
        QFile language(folder + QStringLiteral("/en-us.lm.bin"));
        if (language.open(QIODevice::WriteOnly))
            language.write("\\data\\\nngram 1=7\n\n\\1-grams:\n-99 <s> 0\n-0.7 </s> 0\n-0.7 hello 0\n"
                           "-0.7 world 0\n-0.7 open 0\n-0.7 the 0\n-0.7 door 0\n\n\\end\\\n");
        return folder;
    }

private slots:
    void initTestCase() {
        if (!PocketSphinxRecognizer::hasModel(PocketSphinxRecognizer::defaultModelFolder()))
            QFAIL("pocketsphinx-en-us is not installed");
    }

    // A decoder lent again hears exactly what a freshly loaded one hears, words and times included, one
    // utterance after another: a sentence of the grammar after a shorter one came out empty when the
    // decoder kept what it had learnt of the last utterance.
    void reusedDecoderHearsWhatANewOneHears_data() {
        QTest::addColumn<QString>("grammar");
        QTest::addColumn<bool>("wordTimes");
        QTest::addColumn<QList<QStringList>>("vocabularies"); // one per utterance
        QTest::addColumn<bool>("exact"); // whether each text is the sentence spoken
        const QStringList none;
        const QStringList favoured{QStringLiteral("open the door please"), QStringLiteral("send the message")};
        QTest::newRow("grammar") << testGrammar << false << QList<QStringList>{none, none, none, none} << true;
        QTest::newRow("grammar, word times") << testGrammar << true << QList<QStringList>{none, none, none, none}
                                             << true;
        QTest::newRow("general, vocabulary changing")
            << QString() << false << QList<QStringList>{favoured, none, favoured, none} << false;
        QTest::newRow("general, word times") << QString() << true << QList<QStringList>{none, none, none, none}
                                             << false;
    }
    void reusedDecoderHearsWhatANewOneHears() {
        QFETCH(QString, grammar);
        QFETCH(bool, wordTimes);
        QFETCH(QList<QStringList>, vocabularies);
        QFETCH(bool, exact);
        const QStringList sentences{QStringLiteral("hello world"), QStringLiteral("this is a test of dictation"),
                                    QStringLiteral("send the message to my team"),
                                    QStringLiteral("open the door please")};
        QStringList files;
        for (const QString& sentence : sentences) {
            files << test::speak(m_dir, QString(sentence).replace(QLatin1Char(' '), QLatin1Char('-')), sentence);
            QVERIFY(!files.last().isEmpty());
        }
        const PocketSphinxDecoders decoders;
        for (qsizetype i = 0; i < sentences.size(); ++i) {
            ClassicRecognizer::Config config{PocketSphinxRecognizer::defaultModelFolder(), grammar,
                                             vocabularies[i], wordTimes};
            PocketSphinxRecognizer fresh(config);
            const Heard expected = hear(fresh, files[i]);
            Heard heard;
            {
                PocketSphinxRecognizer reused(config, decoders);
                heard = hear(reused, files[i]);
            }
            QCOMPARE(heard, expected);
            QVERIFY(!heard.words.empty());
            if (exact)
                QCOMPARE(heard.text, sentences[i]);
        }
        QCOMPARE(decoders.loadCount(), 1);
        QCOMPARE(decoders.freeCount({PocketSphinxRecognizer::defaultModelFolder(), grammar, {}, wordTimes}), 1);
    }

    // The engine, driven as a dictation drives it, recognises two different sentences in a row on one decoder.
    void engineReusesItsDecoder() {
        const PocketSphinxDecoders decoders;
        auto o = options(testGrammar);
        o.makeRecognizer = [decoders](const ClassicRecognizer::Config& config) {
            return std::make_unique<PocketSphinxRecognizer>(config, decoders);
        };
        for (const QString& sentence : {u"hello world"_qs, u"this is a test of dictation"_qs, u"hello world"_qs}) {
            const QString wav = test::speak(m_dir, QString(sentence).replace(QLatin1Char(' '), QLatin1Char('_')),
                                            sentence);
            QVERIFY(!wav.isEmpty());
            PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), {}, o);
            QVERIFY(!test::startEngine(engine, AudioFormat{16000, 1}));
            AudioFileReader reader(wav);
            while (auto block = reader.read(2048))
                engine.append(*block);
            QCOMPARE(QCoro::waitFor(engine.finish()), sentence);
        }
        QCOMPARE(decoders.loadCount(), 1);
    }

    // Which decoder a recogniser gets: a free one, one that is warming up, a lent one that comes back in
    // time, or else a new one; one free decoder of a kind is kept.
    void decodersAreLentOneAtATime() {
        const ClassicRecognizer::Config config{smallModel(), {}, {}, false};
        const PocketSphinxDecoders decoders;

        decoders.warmUp(config);
        decoders.warmUp(config); // already loading: no second load
        {
            PocketSphinxRecognizer first(config, decoders); // waits for the warm-up
            QCOMPARE(decoders.loadCount(), 1);
            decoders.warmUp(config); // lent: nothing to load
            QCOMPARE(decoders.loadCount(), 1);

            // A second user while the first holds the decoder waits a moment, then loads its own.
            PocketSphinxRecognizer second(config, decoders);
            QCOMPARE(decoders.loadCount(), 2);
        }
        QCOMPARE(decoders.freeCount(config), 1); // the other one was freed

        // A decoder lent back while another user waits goes to that user.
        auto lent = std::make_unique<PocketSphinxRecognizer>(config, decoders);
        auto waiting = std::async(std::launch::async, [&] { return PocketSphinxRecognizer(config, decoders).hypothesis(); });
        QTest::qWait(100);
        lent.reset();
        waiting.get();
        QCOMPARE(decoders.loadCount(), 2);

        // Other settings need a decoder of their own.
        ClassicRecognizer::Config withTimes = config;
        withTimes.wordTimes = true;
        PocketSphinxRecognizer timed(withTimes, decoders);
        QCOMPARE(decoders.loadCount(), 3);
    }

    // A warm-up that cannot load leaves nothing behind; the recogniser then reports the failure itself.
    void warmUpOfAMissingModel() {
        const ClassicRecognizer::Config config{m_dir.filePath(QStringLiteral("no-model")), {}, {}, false};
        const PocketSphinxDecoders decoders;
        decoders.warmUp(config);
        QVERIFY(decoders.waitForWarmUps(std::chrono::seconds(30)));
        QCOMPARE(decoders.freeCount(config), 0);
        try {
            PocketSphinxRecognizer recognizer(config, decoders);
            QFAIL("a recogniser without a model");
        } catch (const SpeechError& e) {
            QCOMPARE(e.kind(), SpeechError::Case::unavailable);
        }
        QCOMPARE(decoders.loadCount(), 2);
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
