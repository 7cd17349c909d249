// A spoken meeting through the queue with the real classic recogniser (held to a grammar, so that what
// it hears is exact): the microphone says two lines of the user's and, at the same moment as the other
// side, repeats the other side's first line; the system track says the other side's two lines.

#include "audio/AudioTestSupport.h"
#include "fakes/FakeNotifications.h"
#include "fakes/FakeRecorder.h"
#include "fakes/StubLanguageModel.h"
#include "model/LibraryFixture.h"

#include "intelligence/AIWriter.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "recordings/Processor.h"
#include "model/MonotonicClock.h"
#include "speech/FileTranscriber.h"
#include "speech/SpeechEngines.h"
#include "speech/PocketSphinxRecognizer.h"

#include <QSignalSpy>
#include <QTest>

using namespace talvo;

namespace {

// The grammar holds the recogniser to these four phrases, one for each line of the meeting, so the
// text can be compared exactly. The + allows several of them in a row within one stretch of
// speech.
const QString testGrammar = QStringLiteral(
    "#JSGF V1.0;\ngrammar meeting;\npublic <talk> = (hello world | thank you very much | send the message to "
    "my team | open the door please)+;\n");

} // namespace

// initTestCase builds the two tracks once with espeak-ng, sox and ffmpeg. meetingEndToEnd copies
// them into a fresh library and runs the real Processor and FileTranscriber over them, with the
// recorder, the notifications and the language model faked.
class TestProcessorSpeech : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_mic;
    QString m_system;

    // `text` spoken at 16 kHz mono, starting `at` seconds into the file.
    QString phrase(const QString& name, const QString& text, double at) {
        // Gives the path of the finished file, or an empty string when either tool fails;
        // initTestCase checks for that.
        const QString raw = m_dir.filePath(name + QStringLiteral("-raw.wav"));
        const QString out = m_dir.filePath(name + QStringLiteral(".wav"));
        bool ok = false;
        test::run(QStringLiteral("espeak-ng"), {"-v", "en-us", "-s", "150", "-w", raw, text}, &ok);
        if (!ok)
            return {};
        // The silence in front places the phrase: with `at` = 5.0 the speech begins 5 s into its
        // file. Since every file starts at 0, track() can lay them over each other without
        // shifting them. Half a second of silence follows the words.
        test::run(QStringLiteral("sox"),
                  {"-D", raw, "-r", "16000", "-c", "1", "-b", "16", out, "pad", QString::number(at), "0.5"}, &ok);
        return ok ? out : QString();
    }

    // The phrases mixed into one track, encoded as the recorder stores it.
    QString track(const QString& name, const QStringList& phrases) {
        const QString mixed = m_dir.filePath(name + QStringLiteral(".wav"));
        // Left to itself, sox turns each of n mixed inputs down to 1/n. An explicit volume of 1
        // keeps the phrases at full level, and those of one track start seconds apart, so their
        // sum does not pile up.
        QStringList args{"-D", "-m"};
        for (const QString& p : phrases)
            args << "-v" << "1" << p;
        args << mixed;
        bool ok = false;
        test::run(QStringLiteral("sox"), args, &ok);
        const QString encoded = m_dir.filePath(name + QStringLiteral(".m4a"));
        return ok && test::ffmpegMake(encoded, {"-i", mixed, "-c:a", "aac", "-ar", "48000"}) ? encoded : QString();
    }

private slots:
    // The timeline in seconds: 0.5 theirs1 and its echo in the microphone, 5.0 mine1, 8.5 theirs2,
    // 12.0 mine2. The sides take turns, so tracks that were joined end to end instead of merged by
    // time would give another order of lines. The echo has the same words at the same moment as
    // theirs1, which marks it as a repeat.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const QString theirFirst = QStringLiteral("send the message to my team");
        const QString echo = phrase(QStringLiteral("echo"), theirFirst, 0.5);
        const QString mine1 = phrase(QStringLiteral("mine1"), QStringLiteral("hello world"), 5.0);
        const QString mine2 = phrase(QStringLiteral("mine2"), QStringLiteral("thank you very much"), 12.0);
        const QString theirs1 = phrase(QStringLiteral("theirs1"), theirFirst, 0.5);
        const QString theirs2 = phrase(QStringLiteral("theirs2"), QStringLiteral("open the door please"), 8.5);
        // A missing tool or a failed conversion stops here, and Qt Test then skips the test
        // functions.
        QVERIFY(!echo.isEmpty() && !mine1.isEmpty() && !mine2.isEmpty() && !theirs1.isEmpty() && !theirs2.isEmpty());
        m_mic = track(QStringLiteral("mic"), {echo, mine1, mine2});
        m_system = track(QStringLiteral("system"), {theirs1, theirs2});
        QVERIFY(!m_mic.isEmpty() && !m_system.isEmpty());
    }

    void meetingEndToEnd() {
        LibraryFixture lib;
        auto library = lib.open();
        UserDefaults defaults(lib.dir.filePath(QStringLiteral("Talvo.json")));
        Prefs prefs(defaults, QStringLiteral("en_US"));
        prefs.setEngine(SpeechEngineChoice::classic);
        prefs.setSummarizeAutomatically(true);
        prefs.setTellSpeakersApart(false);
        FakeRecorder recorder;
        FakeNotifications notifications;
        StubLanguageModel model;
        // With no usable model, the summary has to come from the path that works without one.
        model.state = LanguageModel::Availability::systemUnsupported;

        SpeechEngines engines;
        engines.decodingLanguage = [&prefs] { return prefs.whisperDecodingLanguage(); };
        // The Whisper model and the analyzer are reported as absent, which leaves the classic
        // recogniser as the engine to run.
        engines.installedWhisperModel = [] { return std::optional<QString>(); };
        engines.analyzerAvailable = [] { return false; };
        engines.classicModelPresent = [] { return true; };
        FileTranscriber::Services speech;
        // Points to engines, and the transcribe lambda refers to this struct. Both are declared
        // before the processor, so they outlive it.
        speech.engines = &engines;
        speech.classic.modelFolder = PocketSphinxRecognizer::defaultModelFolder();
        speech.classic.grammar = testGrammar;

        Processor::Services services;
        services.library = library.get();
        services.prefs = &prefs;
        services.recorder = &recorder;
        services.notifications = &notifications;
        services.model = &model;
        services.timers = &MonotonicClock::system();
        services.transcribe = [&speech](QString path, QString locale, SpeechEngineChoice engine,
                                        std::optional<QString> speaker, Processor::Progress progress) {
            return FileTranscriber::transcribe(std::move(path), std::move(locale), engine, std::move(speaker),
                                               std::move(progress), {}, speech);
        };
        Processor processor(std::move(services));

        Recording r = LibraryFixture::recording(QStringLiteral("Design review"), lib.clock.now(),
                                                Recording::Status::transcribing);
        r.audioFiles = {QStringLiteral("mic.m4a"), QStringLiteral("system.m4a")};
        // The audio has to lie in the record's folder, under the names given in audioFiles, before
        // the record is queued.
        const QString folder = library->recordingsURL() + u'/' + uuidText(r.id);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(m_mic, folder + QStringLiteral("/mic.m4a")));
        QVERIFY(QFile::copy(m_system, folder + QStringLiteral("/system.m4a")));
        library->upsertRecording(r);

        QList<double> progress;
        // The signal also comes for changes other than progress, so a value equal to the last one
        // noted is skipped and each step appears once.
        connect(library.get(), &Library::recordingsChanged, this, [&] {
            const auto now = library->findRecording(r.id);
            if (now && now->progress && (progress.isEmpty() || progress.constLast() != *now->progress))
                progress << *now->progress;
        });
        // Created before enqueue so that no change is missed. The queue has come to rest when the
        // last value signalled is false.
        QSignalSpy running(&processor, &Processor::runningChanged);
        processor.enqueue(r.id);
        QTRY_VERIFY_WITH_TIMEOUT(!running.isEmpty() && !running.constLast().at(0).toBool(), 240000);

        const Recording done = library->findRecording(r.id).value();
        QCOMPARE(done.status, Recording::Status::ready);
        QStringList lines;
        for (const TranscriptSegment& s : done.segments)
            lines << s.speaker.value_or(QString()) + QStringLiteral(": ") + s.text;
        // Four lines from five spoken phrases: the microphone's echo of the first one is gone, and
        // the two tracks are merged by time.
        QCOMPARE(lines, (QStringList{"Them: send the message to my team", "You: hello world",
                                     "Them: open the door please", "You: thank you very much"}));
        for (qsizetype i = 1; i < done.segments.size(); ++i)
            QVERIFY(done.segments[i - 1].start <= done.segments[i].start);
        // The last phrase starts at 12 s and has 0.5 s of silence behind it, so the length must
        // exceed 12.5 s. The upper limit leaves 4.5 s for the words and for what encoding adds.
        QVERIFY2(done.duration > 12.5 && done.duration < 17, qPrintable(QString::number(done.duration)));
        // Two short tracks give exactly two values, and the finished record holds none.
        QCOMPARE(progress, (QList<double>{0.5, 1.0}));
        QCOMPARE(done.progress, std::nullopt);

        // Automatic summaries are on and no model is there: the plain-text write-up.
        const AIWriter::MeetingNotes expected =
            QCoro::waitFor(AIWriter::meetingNotes(done.transcriptText(), done.title, model));
        // Checked first, because two missing summaries would also compare equal.
        QVERIFY(expected.summary && !expected.summary->isEmpty());
        QCOMPARE(done.summary, expected.summary);
        QCOMPARE(notifications.posted.size(), 1u);
        QCOMPARE(notifications.posted.front().title, QStringLiteral("Meeting transcribed"));
    }
};

QTEST_GUILESS_MAIN(TestProcessorSpeech)
#include "tst_processor_speech.moc"
