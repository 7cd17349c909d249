// Live dictation through the real sound server: espeak-ng speech is played into the microphone,
// captured by MicCapture and recognised by the classic engine while it arrives.

#include "speech/PocketSphinxLiveTranscriber.h"
#include "audio/AudioFileReader.h"
#include "audio/MicCapture.h"

#include "speech/SpeechSupport.h"

#include <QProcess>
#include <QTest>

#include <atomic>
#include <mutex>

using namespace talvo;

namespace {

const QString testGrammar = QStringLiteral("#JSGF V1.0;\ngrammar dictation;\npublic <sentence> = hello world | "
                                        "open the door please | this is a test of dictation;\n");

} // namespace

class TestLiveSpeech : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Speaks the file into the microphone while the engine listens; the final text, and the partial
    // texts seen before finish().
    QString dictate(const QString& wav, const QString& grammar, QStringList& partialsBeforeFinish) {
        auto options = PocketSphinxLiveTranscriber::defaultOptions();
        options.authorize = [] { return true; };
        options.grammar = grammar;
        // On a busy machine the recogniser falls behind the microphone, and finish() waits for what is
        // still queued, under the engine's own time-out.
        auto engine =
            std::make_shared<PocketSphinxLiveTranscriber>(QStringLiteral("en_US"), QStringList(), options);
        auto partials = std::make_shared<test::PartialTexts>();
        const auto error =
            test::startEngine(*engine, AudioFormat{48000, 1}, test::PartialTexts::recorder(partials));
        if (error)
            std::rethrow_exception(error);

        MicCapture mic(systemSoundServer());
        auto captured = std::make_shared<std::atomic<double>>(0.0); // seconds, from the capture thread
        mic.onBuffer = [engine, captured](const AudioBlock& block) {
            engine->append(block);
            captured->store(captured->load() + double(block.frameLength()) / block.sampleRate);
        };
        mic.start();
        QTest::qWait(2000); // an idle null sink first renders in large blocks

        const double before = captured->load();
        // A second of buffer: a player that a busy machine schedules late must not leave gaps in the speech.
        QProcess play;
        play.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=1000"), QStringLiteral("-d"),
                                              QStringLiteral("micfeed"), wav});
        if (!play.waitForFinished(20000) || play.exitCode() != 0)
            qWarning("paplay: %s", play.readAllStandardError().constData());
        // The tail of the speech is still on its way, later on a busy machine: wait until the microphone
        // has delivered as much as was played, and a little more.
        const double spoken = double(AudioFileReader(wav).declaredDuration());
        if (!QTest::qWaitFor([&] { return captured->load() - before >= spoken + 0.4; }, 20000))
            qWarning("the microphone delivered %.2f s of %.2f s", captured->load() - before, spoken);
        mic.stop();
        // A recogniser behind on a busy machine reports its first words a little later; still before finish().
        static_cast<void>(QTest::qWaitFor([&] { return !partials->all().isEmpty(); }, 20000));
        partialsBeforeFinish = partials->all();
        return QCoro::waitFor(engine->finish());
    }

private slots:
    void grammarGivesTheExactSentence() {
        const QString wav =
            test::speak(m_dir, QStringLiteral("sentence"), QStringLiteral("this is a test of dictation"));
        QVERIFY(!wav.isEmpty());
        QStringList partials;
        QCOMPARE(dictate(wav, testGrammar, partials), QStringLiteral("this is a test of dictation"));
        QVERIFY(!partials.isEmpty());
        QVERIFY(partials.last().startsWith(QLatin1String("this is")));
    }

    // The general model hears espeak-ng's voice poorly, and what it hears swings with where the speech
    // falls against its 10 ms frames, which the sound server decides. "hello world" came out as none of
    // its words at about 1 offset in 10 ("oh well"), and so did "hello world this is a test of
    // dictation" ("the ah well the desktop to shoot"). This sentence was fed to the engine at every
    // sample offset within a frame, at two levels, and always kept at least two of its words ("oh the ah
    // the end to the u").
    void generalModelHearsTheSpeech() {
        const QString sentence = QStringLiteral("open the door please and thank you");
        const QString wav = test::speak(m_dir, QStringLiteral("general"), sentence);
        QVERIFY(!wav.isEmpty());
        QStringList partials;
        const QString text = dictate(wav, {}, partials);
        QVERIFY2(test::wordsInCommon(text, sentence) > 0, qPrintable(text));
        QVERIFY(!partials.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLiveSpeech)
#include "tst_livespeech.moc"
