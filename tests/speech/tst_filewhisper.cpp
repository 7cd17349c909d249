// File transcription through the Whisper engine on the tiny random checkpoint: a video's audio is read
// from a temporary copy, transcribed with timestamps, and the copy is gone afterwards. The checkpoint's
// weights are random, so its words mean nothing; times, order, speaker and progress are checked.

#include "speech/FileTranscriber.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperEngine.h"
#include "speech/SpeechSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace talvo;

// Builds a short clip with an audio track, runs it through the transcriber with a real Whisper
// engine, and checks the result's shape rather than its wording. The engine gets its model through
// callbacks that point at a fixture folder, and the services struct ties it to the engine choice.
// The temporary directory has to be redirected before transcription starts, because the last check
// lists that directory.
class TestFileWhisper : public QObject {
    Q_OBJECT

private slots:
    void videoOnTheTinyModel() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        // A private, initially empty folder: any file listed there at the end was left by this
        // run, not by another program.
        qputenv("TMPDIR", QFile::encodeName(tmp));

        const QString speech =
            test::speak(dir, QStringLiteral("speech"), QStringLiteral("open the door please"));
        QVERIFY(!speech.isEmpty());
        const QString video = dir.filePath(QStringLiteral("clip.mp4"));
        // The test picture has no end of its own, so -shortest stops the clip where the speech
        // stops. A missing ffmpeg also fails here, since execute() then returns -2.
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                    QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                    QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=5"),
                                    QStringLiteral("-i"), speech, QStringLiteral("-shortest"),
                                    QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                                    QStringLiteral("aac"), video}),
                 0);

        const QString folder = QStringLiteral(WHISPER_FIXTURE "/tiny-f32");
        WhisperEngine::Models models;
        models.currentModelID = [] { return std::optional<QString>(QStringLiteral("tiny")); };
        models.modelFolder = [folder](const QString&) { return folder; };
        models.tokenizerFolder = [folder](const QString&) { return folder; };
        WhisperEngine whisper(models);
        SpeechEngines engines;
        engines.installedWhisperModel = [] { return std::optional<QString>(QStringLiteral("tiny")); };
        engines.classicModelPresent = [] { return true; };
        FileTranscriber::Services services;
        // Plain pointers to locals; they stay valid because waitFor() below blocks until the
        // transcription is done.
        services.engines = &engines;
        services.whisper = &whisper;

        std::atomic<int> reports{0};
        // Starts outside 0 to 1, so the range check below cannot pass on the initial value.
        std::atomic<double> last{-1};
        const QList<TranscriptSegment> segments = QCoro::waitFor(FileTranscriber::transcribe(
            video, QStringLiteral("en_US"), SpeechEngineChoice::automatic, QStringLiteral("Ana"),
            [&](double fraction) {
                ++reports;
                last = fraction;
            },
            {}, services));
        QVERIFY(whisper.isLoaded());
        QVERIFY(reports >= 1);
        QVERIFY(last >= 0 && last <= 1);
        // An empty list passes, as random weights may yield no text.
        for (qsizetype i = 0; i < segments.size(); ++i) {
            QVERIFY(!segments[i].text.isEmpty());
            QCOMPARE(segments[i].speaker, std::optional<QString>(QStringLiteral("Ana")));
            QVERIFY(segments[i].start >= 0 && segments[i].start <= segments[i].end);
            QVERIFY(segments[i].end <= 30.0 + 1e-6);
            // Only starts are ordered: 0-4 followed by 2-5 passes, overlap included.
            if (i > 0)
                QVERIFY(segments[i - 1].start <= segments[i].start);
        }
        QCOMPARE(QDir(tmp).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileWhisper)
#include "tst_filewhisper.moc"
