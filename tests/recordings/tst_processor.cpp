// The processing queue with a scripted transcriber: order, duplicates, interrupted link downloads,
// labels, failures, progress writes, speaker separation, the echo filter, the write-up and the notice.

#include "audio/AudioTestSupport.h"
#include "fakes/FakeNotifications.h"
#include "fakes/FakeRecorder.h"
#include "fakes/ManualMonotonicClock.h"
#include "fakes/ScriptedTranscriber.h"
#include "fakes/StubLanguageModel.h"
#include "model/LibraryFixture.h"
#include "model/LinkImporterTypes.h"

#include "intelligence/AIWriter.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "recordings/Processor.h"

#include <QFile>
#include <limits>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;

namespace {

using Segments = QList<TranscriptSegment>;

// Every segment gets a new id, so two with the same text and times can still be told apart;
// dropEcho() checks its output by that id. Leaving out the speaker makes an unlabelled segment.
TranscriptSegment seg(double start, double end, const QString& text, std::optional<QString> speaker = {}) {
    return {QUuid::createUuid(), start, end, std::move(speaker), text};
}

QStringList textsOf(const Segments& segments) {
    QStringList texts;
    for (const TranscriptSegment& s : segments)
        texts << s.text;
    return texts;
}

// Writes "-" for a missing label, so that no label and an empty label look different in a
// comparison.
QStringList speakersOf(const Segments& segments) {
    QStringList speakers;
    for (const TranscriptSegment& s : segments)
        speakers << s.speaker.value_or(QStringLiteral("-"));
    return speakers;
}

// Brings stored tasks to the plain texts that AIWriter returns. Ids and done flags are left out
// here; summarize() checks those on its own.
QStringList taskTexts(const QList<TaskItem>& tasks) {
    QStringList texts;
    for (const TaskItem& t : tasks)
        texts << t.text;
    return texts;
}

// A model that is there but fails every exchange.
class FailingModel : public LanguageModel {
public:
    // Claims to be available so that the writer really attempts an exchange and meets the error,
    // instead of taking the path for a missing model.
    Availability availability() override { return Availability::available; }
    QCoro::Task<QString> respond(QString, QString) override {
        throw LanguageModelError(QStringLiteral("The model stopped."));
        // Unreachable, but it makes this function a coroutine. The exception is therefore stored
        // in the task and appears when the caller awaits it, not at the call itself.
        co_return QString();
    }
};

// In a meeting these two names decide the labels: mic.m4a is "You" and system.m4a is "Them". Other
// kinds of recording get no label from them.
const QString micFile = QStringLiteral("mic.m4a");
const QString systemFile = QStringLiteral("system.m4a");

} // namespace

// The macros let these types be stored in QVariant, which the test tables use for their columns.
// They have to stand outside every namespace.
Q_DECLARE_METATYPE(Segments)
Q_DECLARE_METATYPE(RecordingKind)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::vector<ScriptedTranscriber::Report>)

class TestProcessor : public QObject {
    Q_OBJECT

    QTemporaryDir m_audio;
    // Paths of tones made once in initTestCase(). Rig::add() copies them into recording folders,
    // so no test changes the originals.
    QString m_twoSeconds;
    QString m_threeSeconds;

    // Everything one test needs around a Processor, built anew for each test or row. Members are
    // destroyed in reverse order, so the processor goes before the library, settings, fakes and
    // clock it points to; declare new services above it. The service functions capture this, so a
    // Rig must stay where it was built.
    struct Rig {
        LibraryFixture lib;
        std::unique_ptr<Library> library = lib.open();
        UserDefaults defaults{lib.dir.filePath(QStringLiteral("Talvo.json"))};
        Prefs prefs{defaults, QStringLiteral("en_US")};
        FakeRecorder recorder;
        FakeNotifications notifications;
        StubLanguageModel model;
        // Time for the progress spacing. It moves when a test advances it or when the transcriber
        // does so between reports, which keeps the spacing tests independent of the machine's
        // speed.
        ManualMonotonicClock timers;
        ScriptedTranscriber transcriber;
        // What one speaker separation was asked to do, kept so that a test can check it after the
        // queue has ended.
        struct Separation {
            QString path;
            std::optional<QString> speaker;
            std::optional<QString> stage; // the recording's stage while it ran
        };
        std::vector<Separation> separations;
        // The recording added last. The separation call isn't told which recording it works for,
        // so diarize() looks up the stage through this id; with several recordings it would report
        // on the last one only.
        std::optional<QUuid> separating;
        // Read through a function at each call, so a test can change it after the processor has
        // been built.
        bool active = false;
        // Counts the requested widget refreshes: one after a finished transcription, none after a
        // failed one.
        int refreshes = 0;
        std::unique_ptr<Processor> processor;

        // Without a writer, the rig's own stub is used and reports the system as unsupported, so
        // write-ups are made without a model. A writer passed in must outlive the rig, because
        // only its address is kept.
        explicit Rig(LanguageModel* writer = nullptr) {
            model.state = LanguageModel::Availability::systemUnsupported;
            Processor::Services services;
            services.library = library.get();
            services.prefs = &prefs;
            services.recorder = &recorder;
            services.notifications = &notifications;
            services.model = writer ? writer : &model;
            services.timers = &timers;
            services.transcribe = transcriber.function();
            services.diarize = [this](Segments segments, QString path, std::optional<QString> speaker) {
                return diarize(std::move(segments), std::move(path), std::move(speaker));
            };
            services.applicationIsActive = [this] { return active; };
            services.scheduleWidgetRefresh = [this] { ++refreshes; };
            processor = std::make_unique<Processor>(std::move(services));
        }

        // Labels every segment "Speaker 1", noting what it was asked and the stage shown meanwhile.
        QCoro::Task<Segments> diarize(Segments segments, QString path, std::optional<QString> speaker) {
            // Looked up while the separation runs, because the stage is gone again once the
            // recording is ready.
            const auto recording = separating ? library->findRecording(*separating) : std::nullopt;
            separations.push_back({QFileInfo(path).fileName(), speaker, recording ? recording->stage : std::nullopt});
            // Gives the event loop a turn, so the processor has to wait for the result as it would
            // for a separation that takes time.
            co_await afterPostedEvents();
            for (TranscriptSegment& s : segments)
                s.speaker = QStringLiteral("Speaker 1");
            co_return segments;
        }

        // Stores a recording waiting to be transcribed. audioFiles is what the record names, while
        // present maps the names that really exist to the files copied for them; the two may
        // differ, which is how tests make a missing track. A duration of 0 means that no length is
        // known yet. The returned copy doesn't follow later changes, so read the outcome with
        // get().
        Recording add(RecordingKind kind, const QString& title, const QStringList& audioFiles,
                      const QHash<QString, QString>& present, double duration = 0) {
            Recording r = LibraryFixture::recording(title, lib.clock.now(), Recording::Status::transcribing);
            r.kind = kind;
            r.audioFiles = audioFiles;
            r.duration = duration;
            const QString folder = library->recordingsFolder() + u'/' + uuidText(r.id);
            // Folder and audio are in place before the record enters the library, so whoever
            // reacts to the new record finds its files.
            QDir().mkpath(folder);
            for (auto it = present.begin(); it != present.end(); ++it)
                QFile::copy(it.value(), folder + u'/' + it.key());
            library->upsertRecording(r);
            separating = r.id;
            return r;
        }
        // Throws std::bad_optional_access when the recording is gone. Tests that expect a deletion
        // ask findRecording() instead.
        Recording get(const QUuid& id) const { return library->findRecording(id).value(); }

        /// Waits until a drain loop has started and ended.
        bool finish() {
            // The spy sees only signals sent from here on, so call this before the event loop can
            // finish the work, as right after enqueue(). If the queue has already ended, the wait
            // runs its full 20 seconds and returns false.
            QSignalSpy spy(processor.get(), &Processor::runningChanged);
            // The list must not be empty, because a queue that hasn't started looks just like one
            // that has ended. Taking the last signal lets a true be followed by its false.
            return QTest::qWaitFor([&] { return !spy.isEmpty() && !spy.constLast().at(0).toBool(); }, 20000);
        }

        /// From now on, notes every progress value the recording shows, in order (see progress()).
        void watchProgress(const QUuid& id) {
            // The processor is the context object, so the connection ends with it. The value is
            // read from the library because the signal also fires for changes that have nothing to
            // do with progress.
            QObject::connect(library.get(), &Library::recordingsChanged, processor.get(), [this, id] {
                const auto r = library->findRecording(id);
                // Cleared progress is skipped and a repeated value is noted once, so changes to
                // the stage or status add nothing to the list.
                if (r && r->progress && (progress.isEmpty() || progress.constLast() != *r->progress))
                    progress.append(*r->progress);
            });
        }
        QList<double> progress;
    };

private slots:
    // Makes the audio once for all tests. What it sounds like doesn't matter, as the transcriber
    // is scripted; the different lengths do, because the meeting test checks which of them becomes
    // the duration.
    void initTestCase() {
        QVERIFY(m_audio.isValid());
        m_twoSeconds = m_audio.filePath(QStringLiteral("two.m4a"));
        m_threeSeconds = m_audio.filePath(QStringLiteral("three.m4a"));
        QVERIFY(test::ffmpegMake(m_twoSeconds, {"-f", "lavfi", "-i", "sine=f=300:d=2", "-c:a", "aac"}));
        QVERIFY(test::ffmpegMake(m_threeSeconds, {"-f", "lavfi", "-i", "sine=f=500:d=3", "-c:a", "aac"}));
    }

    // ---- a meeting end to end ------------------------------------------------------------------------

    void meetingIsTranscribedLabelledAndFreedOfEcho() {
        Rig rig;
        // Both settings off leaves labels, order and the echo filter as the only things that shape
        // the transcript.
        rig.prefs.setTellSpeakersApart(false);
        rig.prefs.setSummarizeAutomatically(false);
        const Recording r = rig.add(RecordingKind::meeting, QStringLiteral("Weekly sync"), {micFile, systemFile},
                                    {{micFile, m_twoSeconds}, {systemFile, m_threeSeconds}});
        // The second segment is the echo. Of its six words, five also occur in the system track's
        // sentence, about 0.83, and 4 to 6 s overlaps 4.2 to 6.1 s, so the microphone's copy must
        // go.
        rig.transcriber.segments[micFile] = {seg(0.5, 2, QStringLiteral("hello there everyone")),
                                          seg(4, 6, QStringLiteral("we should ship the build today"))};
        rig.transcriber.segments[systemFile] = {seg(4.2, 6.1, QStringLiteral("we should ship the build tomorrow")),
                                             seg(1, 1.5, QStringLiteral("hi"))};
        rig.watchProgress(r.id);
        rig.processor->enqueue(r.id);
        QVERIFY(rig.finish());

        const Recording done = rig.get(r.id);
        QCOMPARE(done.status, Recording::Status::ready);
        // Ordered by start time across both tracks: 0.5, 1 and 4.2 s. The system track was
        // scripted with its later segment first, so the order can't come from the input.
        QCOMPARE(textsOf(done.segments), (QStringList{"hello there everyone", "hi", "we should ship the build tomorrow"}));
        QCOMPARE(speakersOf(done.segments), (QStringList{"You", "Them", "Them"}));
        // Tracks of 2 and 3 s give 3, the longer one and not the sum, since they were recorded
        // side by side. The tolerance allows for the encoder's padding.
        QVERIFY2(std::abs(done.duration - 3.0) < 0.1, qPrintable(QString::number(done.duration)));
        QCOMPARE(done.progress, std::nullopt);
        QCOMPARE(done.stage, std::nullopt);
        QCOMPARE(done.summary, std::nullopt); // automatic summaries are off
        // Two files share the range, so finishing the first shows 1/2 and the second 2/2. The
        // value is then cleared, which is why the finished recording above has none.
        QCOMPARE(rig.progress, (QList<double>{0.5, 1.0}));

        QCOMPARE(rig.transcriber.calls.size(), 2u);
        QCOMPARE(rig.transcriber.calls[0].locale, QStringLiteral("en_US"));
        QCOMPARE(rig.transcriber.calls[0].engine, rig.prefs.engine());
        QCOMPARE(rig.notifications.posted.size(), 1u);
        const NotificationRequest& notice = rig.notifications.posted.front();
        QCOMPARE(notice.identifier, uuidText(r.id));
        QCOMPARE(notice.title, QStringLiteral("Meeting transcribed"));
        QCOMPARE(notice.body, QStringLiteral("Weekly sync"));
        // The id travels with the notice as text, so the answer to a notice can be matched to its
        // recording.
        QCOMPARE(notice.userInfo, (QVariantMap{{QStringLiteral("recording"), uuidText(r.id)}}));
        QCOMPARE(rig.refreshes, 1);
        QVERIFY(!rig.processor->isRunning());
    }

    // Only files that exist are transcribed, in stored order; labels come from a meeting's file names.
    void filesLabelsAndProgress_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<QStringList>("audioFiles");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("calls"); // file:speaker
        QTest::addColumn<QList<double>>("progress");

        QTest::newRow("meeting, both tracks") << RecordingKind::meeting << QStringList{micFile, systemFile}
                                              << QStringList{micFile, systemFile}
                                              << QStringList{"mic.m4a:You", "system.m4a:Them"}
                                              << QList<double>{0.5, 1.0};
        // The missing track doesn't count towards the progress: the single file ends at 1/1, not
        // at 1/2.
        QTest::newRow("meeting whose system audio never started")
            << RecordingKind::meeting << QStringList{micFile, systemFile} << QStringList{micFile}
            << QStringList{"mic.m4a:You"} << QList<double>{1.0};
        // The system track is named first, so it is transcribed first. The order comes from the
        // record, not from the file names or the folder.
        QTest::newRow("meeting, stored order kept") << RecordingKind::meeting << QStringList{systemFile, micFile}
                                                    << QStringList{micFile, systemFile}
                                                    << QStringList{"system.m4a:Them", "mic.m4a:You"}
                                                    << QList<double>{0.5, 1.0};
        QTest::newRow("meeting, another name has no label")
            << RecordingKind::meeting << QStringList{"other.m4a"} << QStringList{"other.m4a"}
            << QStringList{"other.m4a:-"} << QList<double>{1.0};
        // The same file name that means "You" in a meeting means nothing here: the kind is looked
        // at as well as the name.
        QTest::newRow("voice note has no label") << RecordingKind::note << QStringList{micFile} << QStringList{micFile}
                                                 << QStringList{"mic.m4a:-"} << QList<double>{1.0};
        QTest::newRow("file has no label, a missing name is skipped")
            << RecordingKind::file << QStringList{"gone.mp3", "source.mp3"} << QStringList{"source.mp3"}
            << QStringList{"source.mp3:-"} << QList<double>{1.0};
        QTest::newRow("a name that leaves the folder is skipped")
            << RecordingKind::file << QStringList{"../source.mp3", "source.mp3"} << QStringList{"source.mp3"}
            << QStringList{"source.mp3:-"} << QList<double>{1.0};
    }
    void filesLabelsAndProgress() {
        QFETCH(RecordingKind, kind);
        QFETCH(QStringList, audioFiles);
        QFETCH(QStringList, present);
        QFETCH(QStringList, calls);
        QFETCH(QList<double>, progress);
        Rig rig;
        QHash<QString, QString> files;
        for (const QString& name : present)
            files.insert(name, m_twoSeconds);
        const Recording r = rig.add(kind, QStringLiteral("Talk"), audioFiles, files);
        rig.watchProgress(r.id);
        rig.processor->enqueue(r.id);
        QVERIFY(rig.finish());
        QStringList made;
        // Joins file and label into one text, so a mismatch in order, in selection or in labelling
        // shows up in a single comparison.
        for (const auto& call : rig.transcriber.calls)
            made << call.fileName + u':' + call.speaker.value_or(QStringLiteral("-"));
        QCOMPARE(made, calls);
        QCOMPARE(rig.progress, progress);
        QCOMPARE(rig.get(r.id).status, Recording::Status::ready);
    }

    void noReadableFileFails_data() {
        QTest::addColumn<QStringList>("audioFiles");
        QTest::newRow("named files all missing") << QStringList{micFile, systemFile};
        // An empty list must end like a list of missing files. Treating it as nothing to do would
        // leave the recording ready with no transcript.
        QTest::newRow("no files named") << QStringList{};
    }
    void noReadableFileFails() {
        QFETCH(QStringList, audioFiles);
        Rig rig;
        const Recording r = rig.add(RecordingKind::meeting, QStringLiteral("Weekly sync"), audioFiles, {});
        rig.processor->enqueue(r.id);
        QVERIFY(rig.finish());
        const Recording failed = rig.get(r.id);
        QCOMPARE(failed.status, Recording::Status::failed);
        QCOMPARE(failed.errorMessage, QStringLiteral("Couldn't read the audio in \u201cWeekly sync\u201d."));
        QCOMPARE(failed.progress, std::nullopt);
        // The failure is found before the transcriber is asked at all, and it is followed by
        // neither a notice nor a widget refresh.
        QVERIFY(rig.transcriber.calls.empty());
        QVERIFY(rig.notifications.posted.empty());
        QCOMPARE(rig.refreshes, 0);
    }

    // A stored file the reader cannot decode fails the recording under the title the user knows it by,
    // not under the name of the copy kept in its folder.
    void undecodableFileFailsWithTheTitle_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("audioFiles");
        QTest::addColumn<QString>("undecodable");
        // Counts attempts, including the one that fails: the meeting's first track succeeds and
        // its second fails, which makes 2.
        QTest::addColumn<int>("transcribed");

        QTest::newRow("imported file") << RecordingKind::file << u"Interview with Ana"_qs
                                       << QStringList{u"source.mp3"_qs} << u"source.mp3"_qs << 1;
        QTest::newRow("meeting's second track") << RecordingKind::meeting << u"Weekly sync"_qs
                                                << QStringList{micFile, systemFile} << systemFile << 2;
    }
    void undecodableFileFailsWithTheTitle() {
        QFETCH(RecordingKind, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, audioFiles);
        QFETCH(QString, undecodable);
        QFETCH(int, transcribed);

        Rig rig;
        QHash<QString, QString> present;
        for (const QString& name : audioFiles)
            present.insert(name, m_twoSeconds);
        const Recording r = rig.add(kind, title, audioFiles, present);
        // The file itself is a valid tone that exists in the folder. Only the scripted transcriber
        // refuses it, so this takes a different path from a missing file.
        rig.transcriber.undecodable.insert(undecodable);
        rig.processor->enqueue(r.id);
        QVERIFY(rig.finish());
        const Recording failed = rig.get(r.id);
        QCOMPARE(failed.status, Recording::Status::failed);
        QCOMPARE(failed.errorMessage, u"Couldn't read the audio in \u201c"_qs + title + u"\u201d."_qs);
        QCOMPARE(failed.progress, std::nullopt);
        QCOMPARE(int(rig.transcriber.calls.size()), transcribed);
    }

    // A retried meeting whose second file fails keeps the transcript it had.
    void errorOnSecondFileKeepsStoredSegments() {
        Rig rig;
        // Switched on so that the missing summary at the end proves that a failure skips the
        // write-up; with the setting off it would prove nothing.
        rig.prefs.setSummarizeAutomatically(true);
        Recording r = rig.add(RecordingKind::meeting, QStringLiteral("Retry"), {micFile, systemFile},
                              {{micFile, m_twoSeconds}, {systemFile, m_twoSeconds}});
        // Stands for the transcript of an earlier successful run.
        rig.library->updateRecording(r.id, [](Recording& x) { x.segments = {seg(0, 1, QStringLiteral("before"))}; });
        // The first file succeeds with new words, which must not reach the record: the stored
        // segments are replaced after all files are done or not at all.
        rig.transcriber.segments[micFile] = {seg(0, 1, QStringLiteral("new words here"))};
        rig.transcriber.errors[systemFile] = QStringLiteral("The recogniser stopped.");
        rig.processor->enqueue(r.id);
        QVERIFY(rig.finish());
        const Recording failed = rig.get(r.id);
        QCOMPARE(failed.status, Recording::Status::failed);
        QCOMPARE(failed.errorMessage, QStringLiteral("The recogniser stopped."));
        QCOMPARE(textsOf(failed.segments), QStringList{"before"});
        QCOMPARE(failed.progress, std::nullopt);
        QCOMPARE(failed.summary, std::nullopt);
        QVERIFY(rig.notifications.posted.empty());
        QCOMPARE(rig.refreshes, 0);
    }

    // Locale and engine are read once per recording; the separation setting after each file.
    void settingsAreReadWhenSpecified() {
        Rig rig;
        rig.prefs.setTellSpeakersApart(false);
        rig.prefs.setEngine(SpeechEngineChoice::classic);
        const Recording r = rig.add(RecordingKind::meeting, QStringLiteral("Call"), {micFile, systemFile},
                                    {{micFile, m_twoSeconds}, {systemFile, m_twoSeconds}});
        rig.transcriber.segments[micFile] = {seg(0, 1, QStringLiteral("mine"))};
        rig.transcriber.segments[systemFile] = {seg(2, 3, QStringLiteral("theirs"))};
        // Closed before the recording is queued, so the first transcription stops at the gate. By
        // the time something waits there, locale and engine have been read and the settings can be
        // changed in the middle of the work.
        rig.transcriber.gate.close();
        rig.processor->enqueue(r.id);
        QTRY_VERIFY(rig.transcriber.gate.hasWaiters());
        // Three changes at one moment: the separation setting must still take effect for this
        // recording, while the new locale and engine must not.
        rig.prefs.setTellSpeakersApart(true);
        rig.prefs.setLocaleID(QStringLiteral("de_DE"));
        rig.prefs.setEngine(SpeechEngineChoice::whisper);
        rig.transcriber.gate.open();
        QVERIFY(rig.finish());

        QCOMPARE(rig.transcriber.calls.size(), 2u);
        // The second call, made after the change, still carries the old values. A meeting is thus
        // not transcribed half in one language and half in another.
        QCOMPARE(rig.transcriber.calls[1].locale, QStringLiteral("en_US"));
        QCOMPARE(rig.transcriber.calls[1].engine, SpeechEngineChoice::classic);
        // The microphone track is never separated; the system track is, under the stage text.
        QCOMPARE(rig.separations.size(), 1u);
        QCOMPARE(rig.separations[0].path, systemFile);
        QCOMPARE(rig.separations[0].speaker, QStringLiteral("Them"));
        QCOMPARE(rig.separations[0].stage, QStringLiteral("Telling speakers apart\u2026"));
        const Recording done = rig.get(r.id);
        QCOMPARE(speakersOf(done.segments), (QStringList{"You", "Speaker 1"}));
        QCOMPARE(done.stage, std::nullopt);
    }

    void voiceNoteIsSeparatedWrittenUpAndAnnounced() {
        Rig rig;
        rig.prefs.setTellSpeakersApart(true);
        // Off on purpose: a voice note is written up whatever this setting says.
        rig.prefs.setSummarizeAutomatically(false);
        const Recording r =
            rig.add(RecordingKind::note, QStringLiteral("Voice note"), {micFile}, {{micFile, m_twoSeconds}}, 2);
        rig.transcriber.segments[micFile] = {
            seg(0, 4, QStringLiteral("Remember to call the dentist about the appointment next week.")),
            seg(5, 9, QStringLiteral("Also we need to buy milk and bread for the weekend."))};
        rig.processor->enqueue(r.id);
        QVERIFY(rig.finish());

        QCOMPARE(rig.separations.size(), 1u);
        // A voice note has no label to pass on. Its microphone file is separated, although a
        // meeting's microphone track is not.
        QCOMPARE(rig.separations[0].speaker, std::nullopt);
        const Recording done = rig.get(r.id);
        QCOMPARE(done.duration, 2.0); // a stored length is kept
        // Expects exactly what the writer makes of the segment texts joined by one space. This
        // checks that the processor passes on the right input and stores each part of the answer,
        // without fixing the writer's wording here.
        const AIWriter::VoiceNote expected = QCoro::waitFor(AIWriter::voiceNote(
            QStringLiteral("Remember to call the dentist about the appointment next week. Also we need to buy "
                           "milk and bread for the weekend."),
            rig.model));
        // Guards the next comparison, which would also hold if both texts were empty.
        QVERIFY(!expected.body.isEmpty());
        QCOMPARE(done.noteText, expected.body);
        QCOMPARE(done.highlights, expected.highlights);
        QCOMPARE(taskTexts(done.tasks), expected.tasks);
        // An empty title from the writer must not erase the one the recording has.
        QCOMPARE(done.title, expected.title.isEmpty() ? QStringLiteral("Voice note") : expected.title);
        QCOMPARE(rig.notifications.posted.size(), 1u);
        QCOMPARE(rig.notifications.posted.front().title, QStringLiteral("Voice Note transcribed"));
    }

    // ---- the queue -----------------------------------------------------------------------------------

    void duplicateEnqueueIsIgnored() {
        Rig rig;
        const Recording r = rig.add(RecordingKind::note, QStringLiteral("Note"), {micFile}, {{micFile, m_twoSeconds}});
        rig.processor->enqueue(r.id);
        rig.processor->enqueue(r.id);
        // Can be checked here because enqueue() leaves the work to the event loop, which hasn't
        // had a turn yet.
        QCOMPARE(rig.processor->queue(), QList<QUuid>{r.id});
        QVERIFY(rig.finish());
        QCOMPARE(rig.transcriber.calls.size(), 1u);
    }

    // The one being processed is queued again; everything runs one at a time in arrival order.
    void enqueueDuringProcessing() {
        Rig rig;
        const Recording a = rig.add(RecordingKind::note, QStringLiteral("A"), {QStringLiteral("a.m4a")},
                                    {{QStringLiteral("a.m4a"), m_twoSeconds}});
        const Recording b = rig.add(RecordingKind::note, QStringLiteral("B"), {QStringLiteral("b.m4a")},
                                    {{QStringLiteral("b.m4a"), m_twoSeconds}});
        // Holds A in the middle of its transcription, so the next calls reach a queue that is
        // already at work.
        rig.transcriber.gate.close();
        rig.processor->enqueue(a.id);
        QTRY_VERIFY(rig.transcriber.gate.hasWaiters());
        QVERIFY(rig.processor->isRunning());
        // The recording being processed has left the queue. That is why queuing A again is
        // accepted below, while the second B is a duplicate of one still waiting.
        QCOMPARE(rig.processor->queue(), QList<QUuid>{});
        rig.processor->enqueue(a.id);
        rig.processor->enqueue(b.id);
        rig.processor->enqueue(b.id);
        QCOMPARE(rig.processor->queue(), (QList<QUuid>{a.id, b.id}));
        // Created after the loop has started, so it misses the first signal and should see just
        // the one that ends the loop.
        QSignalSpy drains(rig.processor.get(), &Processor::runningChanged);
        rig.transcriber.gate.open();
        QTRY_VERIFY(!rig.processor->isRunning());
        QCOMPARE(drains.size(), 1); // the same loop picked both up
        QStringList order;
        for (const auto& call : rig.transcriber.calls)
            order << call.fileName;
        // A runs twice in full, and its second run comes before B because it was queued first.
        QCOMPARE(order, (QStringList{"a.m4a", "a.m4a", "b.m4a"}));
        QCOMPARE(rig.get(a.id).status, Recording::Status::ready);
        QCOMPARE(rig.get(b.id).status, Recording::Status::ready);
    }

    void unknownIdIsSkipped() {
        Rig rig;
        const Recording r = rig.add(RecordingKind::note, QStringLiteral("Note"), {micFile}, {{micFile, m_twoSeconds}});
        // Writes out pending changes first, so the bytes read next are complete and can be
        // compared after the run.
        rig.library->flush();
        const QByteArray stored = rig.lib.readFile(QStringLiteral("Recordings/") + uuidText(r.id) + "/recording.json");
        const QUuid unknown = QUuid::createUuid();
        rig.processor->enqueue(unknown);
        // An unknown id is accepted into the queue; it is skipped when its turn comes. A recording
        // deleted while it waits ends the same way.
        QCOMPARE(rig.processor->queue(), QList<QUuid>{unknown});
        QVERIFY(rig.finish());
        QVERIFY(rig.transcriber.calls.empty());
        QVERIFY(rig.notifications.posted.empty());
        QCOMPARE(rig.refreshes, 0);
        QCOMPARE(rig.library->recordings().size(), 1);
        rig.library->flush();
        // Equal bytes show that the other recording was neither changed nor written anew with
        // different content.
        QCOMPARE(rig.lib.readFile(QStringLiteral("Recordings/") + uuidText(r.id) + "/recording.json"), stored);
    }

    // A link download that an earlier run did not finish.
    void interruptedLinkDownload_data() {
        QTest::addColumn<std::optional<QString>>("stage");
        QTest::addColumn<std::optional<QString>>("link");
        QTest::addColumn<bool>("importerAccepts");
        QTest::addColumn<QString>("outcome"); // reimported, kept, queued

        const auto link = std::optional<QString>(QStringLiteral("https://example.test/episode.mp3"));
        const auto downloading = std::optional<QString>(QStringLiteral("Downloading audio\u2026"));
        QTest::newRow("with its link, imported anew") << downloading << link << true << "reimported";
        // An empty stage is still a stage. Testing the text for emptiness instead of testing
        // whether there is a value would send this recording to the queue.
        QTest::newRow("an empty stage counts") << std::optional<QString>(QString()) << link << true << "reimported";
        QTest::newRow("a link the importer refuses keeps the record") << downloading << link << false << "kept";
        QTest::newRow("without a link, left alone") << downloading << std::optional<QString>() << true << "kept";
        // The address has a scheme and a path but no host, so it can't be downloaded.
        QTest::newRow("a stored link that is no link fails, without an alert")
            << downloading << std::optional<QString>(QStringLiteral("http:///episode.mp3")) << true << "failed";
        // Without a stage the link alone doesn't mark an interrupted download, so the recording is
        // treated like any other.
        QTest::newRow("without a stage, queued") << std::optional<QString>() << link << true << "queued";
    }
    void interruptedLinkDownload() {
        QFETCH(std::optional<QString>, stage);
        QFETCH(std::optional<QString>, link);
        QFETCH(bool, importerAccepts);
        QFETCH(QString, outcome);
        Rig rig;
        // No audio files, as in a download that was cut off before anything was stored.
        Recording r = rig.add(RecordingKind::file, QStringLiteral("example.test"), {}, {});
        rig.library->updateRecording(r.id, [&](Recording& x) {
            x.stage = stage;
            x.sourceURL = link;
        });
        const QString file = QStringLiteral("Recordings/") + uuidText(r.id) + "/recording.json";
        rig.library->flush();
        // The record as it was before enqueue(); the "kept" rows compare the file with it byte for
        // byte.
        const QByteArray stored = rig.lib.readFile(file);
        bool oldStoredAtImport = false;
        QUuid created;
        rig.recorder.onImportLink = [&](const QString& text) {
            // Noted while the import is being asked for. The old record must still be in memory
            // and on disk at that moment, or a refused import would lose the link.
            oldStoredAtImport = rig.library->findRecording(r.id).has_value() && rig.lib.exists(file);
            if (!importerAccepts)
                return;
            // Imitates an accepted link: a new recording with its own id appears in the library. A
            // refused link returns above without creating one, and then the old record has to
            // stay.
            Recording fresh = LibraryFixture::recording(QStringLiteral("example.test"), rig.lib.clock.now(),
                                                        Recording::Status::transcribing);
            fresh.kind = RecordingKind::file;
            fresh.sourceURL = text;
            fresh.stage = QStringLiteral("Downloading audio\u2026");
            created = fresh.id;
            rig.library->upsertRecording(fresh);
        };
        rig.processor->enqueue(r.id);

        if (outcome == QLatin1String("queued")) {
            QCOMPARE(rig.processor->queue(), QList<QUuid>{r.id});
            QVERIFY(rig.finish());
            // Ending in failure is expected here; it shows that the recording went through the
            // queue and not to the importer.
            QCOMPARE(rig.get(r.id).status, Recording::Status::failed); // it has no audio
            QVERIFY(rig.recorder.importedLinks.isEmpty());
            return;
        }
        // The link cases are settled within enqueue() itself and put nothing in the queue.
        QVERIFY(rig.processor->queue().isEmpty());
        // Gives the event loop 50 ms in which a drain could start. The wait is meant to run out,
        // hence the negation.
        QVERIFY(!QTest::qWaitFor([&] { return rig.processor->isRunning(); }, 50));
        if (outcome == QLatin1String("failed")) {
            QVERIFY(rig.recorder.importedLinks.isEmpty()); // the importer, which alerts, is not asked
            const Recording failed = rig.get(r.id);
            QCOMPARE(failed.status, Recording::Status::failed);
            QCOMPARE(failed.errorMessage, LinkImporter::LinkError::unsupported().message());
            QCOMPARE(failed.stage, std::nullopt);
            QCOMPARE(failed.sourceURL, link); // the link stays for the user to see
            // Opens the stored library a second time, so this checks what is on disk and not the
            // copy in memory.
            QCOMPARE(rig.lib.open()->findRecording(r.id)->status, Recording::Status::failed);
            return;
        }
        if (outcome == QLatin1String("reimported")) {
            QCOMPARE(rig.recorder.importedLinks, QStringList{*link});
            QVERIFY(oldStoredAtImport);
            QVERIFY(!rig.library->findRecording(r.id));
            QVERIFY(rig.library->findRecording(created));
            // The replaced recording goes to the trash, once, instead of being erased outright.
            QCOMPARE(rig.lib.trashed.size(), 1);
        } else {
            // Two kinds of row arrive here: with a link the importer was asked and refused,
            // without one it must not have been asked at all.
            QCOMPARE(rig.recorder.importedLinks, link && stage ? QStringList{*link} : QStringList{});
            rig.library->flush();
            QCOMPARE(rig.lib.readFile(file), stored);
            QVERIFY(rig.lib.trashed.isEmpty());
        }
    }

    // ---- progress ------------------------------------------------------------------------------------

    void progressWritesAreSpaced_data() {
        using Report = ScriptedTranscriber::Report;
        using ms = std::chrono::milliseconds;
        // Each report is a progress value and the time that passes before it, counted from the
        // previous report.
        QTest::addColumn<std::vector<Report>>("reports");
        QTest::addColumn<QList<double>>("written");
        QTest::newRow("reports 300 ms apart are all written")
            << std::vector<Report>{{0.25, ms(0)}, {0.5, ms(300)}, {0.75, ms(300)}, {1.0, ms(300)}}
            << QList<double>{0.25, 0.5, 0.75, 1.0};
        // 0.1 is written at once. 0.2 at 100 ms and 0.3 at 200 ms fall within the same quarter
        // second, so only the later one is written, and 0.4 at 300 ms still follows. No 1.0 is
        // added at the end, as nobody reported it.
        QTest::newRow("reports 100 ms apart: the latest of each quarter second")
            << std::vector<Report>{{0.1, ms(0)}, {0.2, ms(100)}, {0.3, ms(100)}, {0.4, ms(100)}}
            << QList<double>{0.1, 0.3, 0.4};
        // The clock doesn't move at all, so the last value can't come from a wait that ran out:
        // what is held back must be written when the file ends.
        QTest::newRow("a burst writes its first and its last")
            << std::vector<Report>{{0.1, ms(0)}, {0.2, ms(0)}, {0.3, ms(0)}, {0.9, ms(0)}}
            << QList<double>{0.1, 0.9};
        QTest::newRow("exactly a quarter second apart") << std::vector<Report>{{0.2, ms(0)}, {0.4, ms(250)}}
                                                        << QList<double>{0.2, 0.4};
    }
    void progressWritesAreSpaced() {
        QFETCH(std::vector<ScriptedTranscriber::Report>, reports);
        QFETCH(QList<double>, written);
        Rig rig;
        rig.transcriber.reports = reports;
        // The transcriber advances the very clock the processor measures with. With separate
        // clocks every row would look like a burst.
        rig.transcriber.clock = &rig.timers;
        const Recording r = rig.add(RecordingKind::note, QStringLiteral("Note"), {micFile}, {{micFile, m_twoSeconds}});
        rig.watchProgress(r.id);
        rig.processor->enqueue(r.id);
        QVERIFY(rig.finish());
        QCOMPARE(rig.progress, written);
    }

    void lateProgressIsDropped_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("after ready") << false;
        QTest::newRow("after failing") << true;
    }
    void lateProgressIsDropped() {
        QFETCH(bool, fails);
        Rig rig;
        const Recording r = rig.add(RecordingKind::note, QStringLiteral("Note"), {micFile}, {{micFile, m_twoSeconds}});
        if (fails)
            rig.transcriber.errors[micFile] = QStringLiteral("No.");
        rig.processor->enqueue(r.id);
        QVERIFY(rig.finish());
        // Moves well past the quarter second, so the spacing can't be what holds the late value
        // back.
        rig.timers.advance(std::chrono::seconds(1));
        // Calls the progress function that the transcriber kept from a call that is already over.
        rig.transcriber.lastProgress(0.4);
        // Lets anything the late call may have posted run first; otherwise the check could come
        // too early to notice it.
        QCoro::waitFor(afterPostedEvents());
        QCOMPARE(rig.get(r.id).progress, std::nullopt);
        QCOMPARE(rig.get(r.id).status, fails ? Recording::Status::failed : Recording::Status::ready);
    }

    // ---- echo filter ---------------------------------------------------------------------------------

    void wordSet_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        // "Don't" gives the two words "don" and "t", and the digit gives none.
        QTest::newRow("apostrophes and digits separate") << "Don't stop 2 times" << QStringList{"don", "t", "stop", "times"};
        QTest::newRow("hyphens and punctuation separate") << "well-known, (sure)!" << QStringList{"well", "known", "sure"};
        QTest::newRow("repeats count once, case folded") << "Yes yes YES" << QStringList{"yes"};
        QTest::newRow("letters beyond ASCII") << QStringLiteral("\u00c9COLE caf\u00e9") << QStringList{QStringLiteral("\u00e9cole"), QStringLiteral("caf\u00e9")};
        // The letter and its combining accent form one word and are kept as two code points. The
        // expected text is spelled the same way, since QString compares code units without
        // normalising.
        QTest::newRow("a combining mark stays with its letter")
            << QStringLiteral("cafe\u0301 ok") << QStringList{QStringLiteral("cafe\u0301"), "ok"};
        QTest::newRow("full lower-casing") << QStringLiteral("\u0130stanbul") << QStringList{QStringLiteral("i\u0307stanbul")};
        QTest::newRow("ideographs are letters") << QStringLiteral("\u6771\u4eac 1") << QStringList{QStringLiteral("\u6771\u4eac")};
        QTest::newRow("nothing but separators") << "12 -- 3" << QStringList{};
    }
    void wordSet() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        // A set, so neither the order nor the number of repeats in a row's list matters.
        const QSet<QString> expected(words.begin(), words.end());
        QCOMPARE(Processor::wordSet(text), expected);
    }

    void dropEcho_data() {
        QTest::addColumn<Segments>("input");
        // The output is sorted by start time, so this may differ from the input order even where
        // nothing is dropped.
        QTest::addColumn<QStringList>("kept"); // texts, in output order
        const QString you = QStringLiteral("You");
        const QString them = QStringLiteral("Them");
        // This sentence and the next have six words each and share five, about 0.83. Rows that use
        // the pair therefore depend on the times, not on the wording.
        const QString today = QStringLiteral("we should ship the build today");
        const QString tomorrow = QStringLiteral("we should ship the build tomorrow");

        QTest::newRow("nothing in, nothing out") << Segments{} << QStringList{};
        QTest::newRow("a single word is never dropped")
            << Segments{seg(1, 2, "yes", you), seg(1, 2, "yes", them)} << QStringList{"yes", "yes"};
        // Three words but just two different ones. The minimum of three counts distinct words, so
        // short answers that both sides give are kept.
        QTest::newRow("two distinct words are never dropped")
            << Segments{seg(1, 2, "yes yes no", you), seg(1, 2, "yes no", them)} << QStringList{"yes yes no", "yes no"};
        QTest::newRow("three shared words are dropped")
            << Segments{seg(1, 2, "yes yes no maybe", you), seg(1, 2, "yes no maybe", them)} << QStringList{"yes no maybe"};
        QTest::newRow("five of six words while they speak: dropped")
            << Segments{seg(10, 13, today, you), seg(10.5, 13.5, tomorrow, them)} << QStringList{tomorrow};
        // 14.5 - 13 is exactly 1.5, which is already too far away. In the next row 1.49 counts as
        // near, so the comparison is strict.
        QTest::newRow("other side starting 1.5 s after the end: kept")
            << Segments{seg(10, 13, today, you), seg(14.5, 17, tomorrow, them)} << QStringList{today, tomorrow};
        QTest::newRow("other side starting just inside the slack: dropped")
            << Segments{seg(10, 13, today, you), seg(14.49, 17, tomorrow, them)} << QStringList{tomorrow};
        // The same limit on the other side: 10 - 8.5 is 1.5 and the segment is kept, while 10 -
        // 8.51 in the row after the next check is near enough to drop it.
        QTest::newRow("other side ending 1.5 s before the start: kept")
            << Segments{seg(10, 13, today, you), seg(5, 8.5, tomorrow, them)} << QStringList{tomorrow, today};
        QTest::newRow("other side ending just inside the slack: dropped")
            << Segments{seg(10, 13, today, you), seg(5, 8.51, tomorrow, them)} << QStringList{tomorrow};
        // Three of five words is 0.6, and a share has to be greater than that to count as echo.
        QTest::newRow("exactly 0.6 of the words shared: kept")
            << Segments{seg(1, 3, "one two three four five", you), seg(1, 3, "one two three six seven", them)}
            << QStringList{"one two three four five", "one two three six seven"};
        // Five of eight words is 0.625, the nearest case above the limit in this table.
        QTest::newRow("just over 0.6 shared: dropped")
            << Segments{seg(1, 3, "one two three four five six seven eight", you),
                        seg(1, 3, "one two three four five", them)}
            << QStringList{"one two three four five"};
        // The first near segment shares only "we", 1 of 6 words. The search has to go on to the
        // second, which shares 5 of 6.
        QTest::newRow("a weak near segment does not stop the search")
            << Segments{seg(10, 13, today, you), seg(10, 11, "we went home", them), seg(12, 14, tomorrow, them)}
            << QStringList{"we went home", tomorrow};
        // Whatever isn't labelled "You" counts as the other side, so the filter still works when
        // speaker separation has replaced "Them".
        QTest::newRow("unlabelled and separated segments are the other side")
            << Segments{seg(10, 13, today, you), seg(10, 13, tomorrow), seg(20, 23, "ship it now please", you),
                        seg(20, 23, "ship it now please", QStringLiteral("Speaker 2"))}
            << QStringList{tomorrow, "ship it now please"};
        // Three of the microphone's four words are shared, 0.75, so it is dropped. Measured
        // against the other side's nine words the share would be about 0.33 and the echo would
        // stay.
        QTest::newRow("the denominator is the microphone's words")
            << Segments{seg(1, 3, "alpha beta gamma delta", you),
                        seg(1, 3, "alpha beta gamma and many other words besides these", them)}
            << QStringList{"alpha beta gamma and many other words besides these"};
        // The 0 to 100 s segment overlaps although it starts 50 s earlier, and a segment that
        // isn't near lies between them by start time. A search that stops at the first segment too
        // far back would miss it.
        QTest::newRow("a long segment that began much earlier is near")
            << Segments{seg(50, 53, today, you), seg(0, 100, tomorrow, them), seg(20, 21, "other words here", them)}
            << QStringList{tomorrow, "other words here"};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Comparisons with NaN are false, so these segments match nothing, even with the same
        // words. They need a defined place when sorting too: after all timed ones, in their input
        // order.
        QTest::newRow("segments without times are never near and go last")
            << Segments{seg(nan, nan, tomorrow, you), seg(10, 13, today, you), seg(nan, nan, today, them)}
            << QStringList{today, tomorrow, today};
        QTest::newRow("only a microphone track: sorted, nothing dropped")
            << Segments{seg(5, 6, "later on then", you), seg(1, 2, "first of all", you)}
            << QStringList{"first of all", "later on then"};
        // "b" and "c" both start at 2 s and stay in input order, so the sort has to be stable.
        QTest::newRow("equal starts keep their order")
            << Segments{seg(2, 3, "b", you), seg(1, 2, "a", them), seg(2, 4, "c", them)} << QStringList{"a", "b", "c"};
    }
    void dropEcho() {
        QFETCH(Segments, input);
        QFETCH(QStringList, kept);
        const Segments output = Processor::dropEcho(input);
        QCOMPARE(textsOf(output), kept);
        for (const TranscriptSegment& s : output) { // kept segments come back unchanged
            const auto in = std::find_if(input.begin(), input.end(), [&](const TranscriptSegment& i) { return i.id == s.id; });
            QVERIFY(in != input.end());
            // NaN is not equal to itself, so an end without a time needs its own test.
            QVERIFY(in->text == s.text && in->speaker == s.speaker && (in->end == s.end || std::isnan(s.end)));
        }
    }

    // ---- write-up ------------------------------------------------------------------------------------

    void summarize_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("speech");
        QTest::addColumn<QString>("model"); // unavailable, empty, failing
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("returned"); // "-" for nothing, "*" for the write-up's error

        QTest::newRow("meeting, not asked, automatic off: nothing")
            << RecordingKind::meeting << false << false << true << "unavailable" << false << "-";
        QTest::newRow("meeting, asked") << RecordingKind::meeting << true << false << true << "unavailable" << true << "*";
        QTest::newRow("meeting, automatic on") << RecordingKind::meeting << false << true << true << "unavailable" << true << "*";
        QTest::newRow("meeting, the model fails: its error comes back")
            << RecordingKind::meeting << true << false << true << "failing" << true << "*";
        // A file's write-up replaces summary and tasks but leaves the follow-up alone, whereas a
        // meeting's replaces that as well.
        QTest::newRow("file, asked: the follow-up stays") << RecordingKind::file << true << false << true << "unavailable" << true << "*";
        QTest::newRow("file, not asked: nothing") << RecordingKind::file << false << false << true << "unavailable" << false << "-";
        // Neither asked for nor switched on, yet written: the two flags don't apply to voice
        // notes.
        QTest::newRow("voice note, always") << RecordingKind::note << false << false << true << "unavailable" << true << "*";
        QTest::newRow("voice note, an empty model title keeps the title")
            << RecordingKind::note << false << false << true << "empty" << true << "*";
        QTest::newRow("voice note, the model fails") << RecordingKind::note << false << false << true << "failing" << true << "*";
        // Asked for and automatic, but nothing to work on: the reason is returned as a message and
        // the recording stays as it was.
        QTest::newRow("no speech") << RecordingKind::meeting << true << true << false << "unavailable" << false
                                   << "There's no speech in this recording to summarize.";
        QTest::newRow("no speech in a note") << RecordingKind::note << false << false << false << "unavailable" << false
                                             << "There's no speech in this recording to summarize.";
    }
    void summarize() {
        QFETCH(RecordingKind, kind);
        QFETCH(bool, force);
        QFETCH(bool, automatic);
        QFETCH(bool, speech);
        QFETCH(QString, model);
        QFETCH(bool, written);
        QFETCH(QString, returned);

        // Both models are declared before the rig, so they are destroyed after the processor that
        // holds a pointer to one of them.
        FailingModel failing;
        StubLanguageModel empty;
        // The casts give the branches one type; pointers to two different derived classes have no
        // common type by themselves. With nullptr the rig uses its own stub.
        Rig rig(model == QLatin1String("failing") ? static_cast<LanguageModel*>(&failing)
                : model == QLatin1String("empty") ? static_cast<LanguageModel*>(&empty)
                                                  : nullptr);
        // Must be the same model the rig uses, as the expected texts below are produced with it.
        LanguageModel& writer = model == QLatin1String("failing") ? static_cast<LanguageModel&>(failing)
                                : model == QLatin1String("empty") ? static_cast<LanguageModel&>(empty)
                                                                  : rig.model;
        rig.prefs.setSummarizeAutomatically(automatic);
        Recording r = rig.add(kind, QStringLiteral("Voice note"), {}, {});
        const Segments segments{
            seg(0, 5, QStringLiteral("We agreed that Maria will send the budget figures to the team by Friday."), QStringLiteral("Them")),
            seg(6, 9, QStringLiteral("I need to review the contract and call the supplier tomorrow morning."), QStringLiteral("You")),
            seg(10, 14, QStringLiteral("The launch moves to the second week of March after the testing round."), QStringLiteral("Them"))};
        // The follow-up and the old task are there so that a row can show whether they were
        // replaced or left alone. With empty fields both outcomes would look the same.
        rig.library->updateRecording(r.id, [&](Recording& x) {
            x.status = Recording::Status::ready;
            if (speech)
                x.segments = segments;
            x.followUpEmail = QStringLiteral("kept follow-up");
            x.tasks = {TaskItem::make(QStringLiteral("old task"))};
        });
        // Read back after the changes, so that the comparison for unwritten rows covers every
        // field as the library holds it.
        r = rig.get(r.id);

        const std::optional<QString> result = QCoro::waitFor(rig.processor->summarize(r.id, force));
        const Recording after = rig.get(r.id);
        if (!written)
            QVERIFY(after == r);

        std::optional<QString> expectedError;
        if (written && kind == RecordingKind::note) {
            QStringList texts = textsOf(segments);
            // Asks the writer a second time with the input the processor should have used: the
            // bare texts joined by spaces, without speaker labels. This relies on the same input
            // giving the same answer.
            const AIWriter::VoiceNote note = QCoro::waitFor(AIWriter::voiceNote(texts.join(u' '), writer));
            expectedError = note.error;
            QCOMPARE(after.title, note.title.isEmpty() ? QStringLiteral("Voice note") : note.title);
            QCOMPARE(after.noteText, note.body);
            QCOMPARE(after.highlights, note.highlights);
            QCOMPARE(taskTexts(after.tasks), note.tasks);
            if (model == QLatin1String("empty"))
                QCOMPARE(after.title, QStringLiteral("Voice note"));
        } else if (written) {
            Recording withSegments = r;
            // A meeting or file is written up from transcriptText() and the title, not from the
            // bare texts used for a voice note.
            const AIWriter::MeetingNotes notes =
                QCoro::waitFor(AIWriter::meetingNotes(r.transcriptText(), r.title, writer));
            expectedError = notes.error;
            QVERIFY(notes.summary);
            QCOMPARE(after.summary, notes.summary);
            QCOMPARE(taskTexts(after.tasks), notes.tasks);
            QCOMPARE(after.followUpEmail,
                     kind == RecordingKind::file ? std::optional<QString>(QStringLiteral("kept follow-up")) : notes.followUp);
        }
        // Makes sure the failing rows really compare an error; otherwise two absent errors would
        // match and the row would prove nothing.
        if (model == QLatin1String("failing"))
            QVERIFY(expectedError.has_value());
        if (returned == QLatin1String("*"))
            QCOMPARE(result, expectedError);
        else if (returned == QLatin1String("-"))
            QCOMPARE(result, std::nullopt);
        else
            QCOMPARE(result, std::optional<QString>(returned));
        // Holds for written and unwritten rows alike: each task starts as not done and has an id
        // of its own.
        for (const TaskItem& t : after.tasks)
            QVERIFY(!t.done && !t.id.isNull());
    }

    void summarizeUnknownRecording() {
        Rig rig;
        // Nothing comes back even though the write-up was asked for, unlike a known recording
        // without speech, which returns a message.
        QCOMPARE(QCoro::waitFor(rig.processor->summarize(QUuid::createUuid(), true)), std::nullopt);
    }

    // ---- notice --------------------------------------------------------------------------------------

    void notice_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("title"); // empty: no notice
        QTest::newRow("meeting") << RecordingKind::meeting << false << "Meeting transcribed";
        QTest::newRow("voice note") << RecordingKind::note << false << "Voice Note transcribed";
        QTest::newRow("file") << RecordingKind::file << false << "File transcribed";
        QTest::newRow("a Talvo window is active") << RecordingKind::meeting << true << "";
    }
    void notice() {
        QFETCH(RecordingKind, kind);
        QFETCH(bool, active);
        QFETCH(QString, title);
        Rig rig;
        // Set after the rig is built; the processor asks for it when the notice is due.
        rig.active = active;
        // Characters that mean something in markup, to show that the title reaches the notice as
        // it is, neither escaped nor stripped.
        const Recording r = rig.add(kind, QStringLiteral("<b>Plan</b> & more"), {}, {});
        rig.processor->notifyTranscribed(r.id);
        // Called in every row, so the single notice expected below also proves that an unknown id
        // posts none.
        rig.processor->notifyTranscribed(QUuid::createUuid()); // unknown: nothing
        if (title.isEmpty()) {
            QVERIFY(rig.notifications.posted.empty());
            return;
        }
        QCOMPARE(rig.notifications.posted.size(), 1u);
        const NotificationRequest& n = rig.notifications.posted.front();
        QCOMPARE(n.title, title);
        QCOMPARE(n.body, QStringLiteral("<b>Plan</b> & more")); // plain text; the desktop adapter escapes it
        QCOMPARE(n.identifier, uuidText(r.id));
        QCOMPARE(n.category, QString());
        QCOMPARE(n.userInfo, (QVariantMap{{QStringLiteral("recording"), uuidText(r.id)}}));
        QVERIFY(n.silent);
    }
};

// A QCoreApplication is enough, as nothing here opens a window; its event loop runs the queue and
// the coroutines.
QTEST_GUILESS_MAIN(TestProcessor)
#include "tst_processor.moc"
