// The classic engine with the real recogniser, on speech that espeak-ng speaks into a file.

#include "audio/AppleSpeechLiveTranscriber.h"
#include "audio/AudioFileReader.h"
#include "audio/PocketSphinxRecognizer.h"
#include "audio/SpeechError.h"

#include "SpeechSupport.h"

#include <QTest>

#include <mutex>

using namespace talvo;

namespace {

const QString kGrammar = QStringLiteral("#JSGF V1.0;\ngrammar dictation;\npublic <sentence> = hello world | "
                                        "open the door please | this is a test of dictation | send the "
                                        "message to my team;\n");

struct Partials {
    std::mutex lock;
    QStringList texts;
    QStringList all() {
        std::lock_guard guard(lock);
        return texts;
    }
};

AppleSpeechLiveTranscriber::Options options(const QString& grammar) {
    AppleSpeechLiveTranscriber::Options o = AppleSpeechLiveTranscriber::defaultOptions();
    o.authorize = [] { return true; };
    o.grammar = grammar;
    return o;
}

} // namespace

class TestPocketSphinx : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Feeds the file in the capture's block size, then finishes; the partial texts seen before finish().
    QString recognise(const QString& wav, const QString& grammar,
                      QStringList* partialsBeforeFinish = nullptr) {
        AppleSpeechLiveTranscriber engine(QStringLiteral("en_US"), {}, options(grammar));
        auto partials = std::make_shared<Partials>();
        const auto error = test::startEngine(engine, AudioFormat{16000, 1}, [partials](const QString& text) {
            std::lock_guard guard(partials->lock);
            partials->texts.append(text);
        });
        if (error)
            std::rethrow_exception(error);
        AudioFileReader reader(wav);
        while (auto block = reader.read(2048))
            engine.append(*block);
        if (partialsBeforeFinish) {
            QTest::qWaitFor([&] { return !partials->all().isEmpty(); }, 5000);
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
        QCOMPARE(recognise(wav, kGrammar, &partials), sentence);
        QVERIFY(!partials.isEmpty());
    }

    void generalModelHearsHelloWorld() {
        // The general model hears espeak-ng poorly; at this speed it gets these two words right.
        const QString wav = test::speak(m_dir, QStringLiteral("general"), QStringLiteral("hello world"), 175);
        QVERIFY(!wav.isEmpty());
        QStringList partials;
        const QString text = recognise(wav, {}, &partials);
        QVERIFY2(text.contains(QLatin1String("hello world")), qPrintable(text));
        QVERIFY(!partials.isEmpty());
    }

    void silenceGivesNoText() {
        AppleSpeechLiveTranscriber engine(QStringLiteral("en_US"), {}, options(kGrammar));
        QVERIFY(!test::startEngine(engine, AudioFormat{48000, 2}));
        for (int i = 0; i < 20; ++i)
            engine.append(AudioBlock(AudioFormat{48000, 2}, 2048));
        QCOMPARE(QCoro::waitFor(engine.finish()), QString());
    }

    void grammarThatDoesNotParse() {
        AppleSpeechLiveTranscriber engine(QStringLiteral("en_US"), {},
                                          options(QStringLiteral("not a grammar")));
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
        AppleSpeechLiveTranscriber engine(QStringLiteral("en_US"), {}, o);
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
