// The recorder over a faked sound server: starting, the records it makes, its failures, the clock,
// the level window, bookmarks, stopping, and recordings cut off by the end of the program.

#include "recordings/RecorderRig.h"
#include "audio/AudioTestSupport.h"

#include "audio/AudioError.h"
#include "audio/AudioFiles.h"
#include "audio/MicCapture.h"
#include "audio/RecordingFile.h"
#include "fakes/FakeWidgetCenter.h"
#include "model/SharedStats.h"
#include "model/WidgetRefresh.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <semaphore>

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

using Device = SoundServer::Device;

// One block of a 440 Hz tone, interleaved, for a 48 kHz stream of `channels` channels.
std::vector<float> toneBlock(int channels, float amplitude) {
    return interleave(tone({48000, channels}, MicCapture::blockFrames, 440, amplitude));
}

// The level to expect for a delivered tone of this amplitude. It is computed with the capture's
// own function, so the tests check which levels arrive, when and in what order, not how loudness
// is worked out.
float levelOf(float amplitude) {
    return MicCapture::level(tone({48000, 1}, MicCapture::blockFrames, 440, amplitude));
}

// `seconds` of a tone written as the captures write it: a fragmented AAC file.
void writeTone(const QString& path, double seconds) {
    RecordingFile file(path, 48000, 1);
    const AudioBlock block = tone({48000, 1}, MicCapture::blockFrames, 440, 0.3f);
    // The count is rounded down to whole blocks, so the file may fall short of `seconds` by less
    // than one block.
    for (int i = 0; i < int(seconds * 48000 / MicCapture::blockFrames); ++i) {
        while (!file.write(block)) // the queue is full: let the encoder catch up
            QThread::msleep(1);
    }
    // Ends the file properly. The test that needs a cut-off file shortens it afterwards.
    file.finish();
}

QList<float> window(std::initializer_list<float> newest) {
    // The newest levels stand at the end and zeros fill the front: with two values and a window of
    // 24, 22 zeros come first.
    QList<float> w(Recorder::levelCount - qsizetype(newest.size()), 0.0f);
    w.append(QList<float>(newest));
    return w;
}

} // namespace

// Each test builds its own RecorderRig: a recorder over a fake sound server, a temporary library
// and clocks that move only when told to. rig.advance moves the time of day and fires the timers
// that fall due, while setting lib.clock moves the time without a tick. Sound still arrives on
// other threads, so the tests wait for its effects with the QTRY macros, or hold those threads
// back with semaphores.
class TestRecorder : public QObject {
    Q_OBJECT
private slots:
    // ---- starting ---------------------------------------------------------------------------------

    void startMakesTheRecord_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("appName"); // empty: none given
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("notice");
        const QStringList both{u"mic.m4a"_qs, u"system.m4a"_qs}, mic{u"mic.m4a"_qs};
        QTest::newRow("voice note") << int(RecordingKind::note) << QString() << true << u"Voice note"_qs
                                    << mic << false;
        QTest::newRow("meeting named after its application")
            << int(RecordingKind::meeting) << u"Zoom"_qs << true << u"Zoom call"_qs << both << false;
        QTest::newRow("meeting without a name")
            << int(RecordingKind::meeting) << QString() << true << u"Meeting"_qs << both << false;
        QTest::newRow("meeting without system audio goes on with the microphone")
            << int(RecordingKind::meeting) << QString() << false << u"Meeting"_qs << mic << true;
    }
    void startMakesTheRecord() {
        QFETCH(int, kind);
        QFETCH(QString, appName);
        QFETCH(bool, monitor);
        QFETCH(QString, title);
        QFETCH(QStringList, files);
        QFETCH(bool, notice);
        RecorderRig rig;
        rig.server->monitor = monitor;
        // Moves the clock on after the rig is built, so that a date taken at construction would
        // differ from one taken at the start.
        rig.lib.clock.setNow(rig.lib.clock.now().addSecs(90));
        const QDateTime moment = rig.lib.clock.now();
        rig.start(RecordingKind(kind), appName.isEmpty() ? std::nullopt : std::optional(appName));

        Recorder& r = *rig.recorder;
        QVERIFY(r.isRecording());
        QCOMPARE(r.activeKind(), RecordingKind(kind));
        QCOMPARE(r.startedAt(), moment);
        QCOMPARE(r.elapsed(), 0.0);
        QCOMPARE(rig.library->recordings().size(), 1);
        const Recording rec = rig.library->recordings().first();
        QCOMPARE(r.activeID(), rec.id);
        QCOMPARE(int(rec.kind), kind);
        QCOMPARE(rec.title, title);
        QCOMPARE(rec.date, moment);
        QCOMPARE(rec.duration, 0.0);
        QCOMPARE(rec.appName, appName.isEmpty() ? std::nullopt : std::optional(appName));
        QCOMPARE(rec.audioFiles, files);
        QCOMPARE(rec.status, Recording::Status::recording);
        // The notice goes into errorMessage while the status stays recording: the user is told
        // about the lost system audio, but the recording has not failed.
        QCOMPARE(rec.errorMessage, notice ? std::optional(Recorder::microphoneOnlyNotice()) : std::nullopt);
        QVERIFY(rec.segments.isEmpty() && rec.highlights.isEmpty() && rec.tasks.isEmpty() &&
                rec.tags.isEmpty());
        QVERIFY(!rec.bookmarks && !rec.progress && !rec.stage && !rec.summary);
        // Stored, so that it survives the program.
        rig.library->flush();
        QVERIFY(QFile::exists(rig.folderOf(rec.id) + u"/recording.json"_qs));
        QCOMPARE(rig.appState->selectedRecording(), rec.id);
        QCOMPARE(rig.panel.shows, 1);
        QCOMPARE(rig.refreshes, 1);
        QVERIFY(rig.server->isCapturing(Device::defaultSource));
        // Two file names mean that system audio is captured as well. A voice note leaves the
        // monitor alone even where there is one.
        QCOMPARE(rig.server->isCapturing(Device::defaultSinkMonitor), files.size() == 2);
        QVERIFY(QFile::exists(rig.folderOf(rec.id) + u"/mic.m4a"_qs));
        QVERIFY(rig.alerts.shown.empty());
        rig.stop();
    }

    void ignoredStarts_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("kind");
        QTest::newRow("a file while idle") << false << int(RecordingKind::file);
        QTest::newRow("a note while recording") << true << int(RecordingKind::note);
        QTest::newRow("a meeting while recording") << true << int(RecordingKind::meeting);
    }
    void ignoredStarts() {
        QFETCH(bool, recording);
        QFETCH(int, kind);
        RecorderRig rig;
        if (recording)
            rig.start(RecordingKind::note);
        // Taken after the optional first start, so the comparison covers just what the ignored one
        // does.
        const auto before = rig.library->recordings();
        const auto activeBefore = rig.recorder->activeID();
        const int captures = rig.server->captures;
        rig.start(RecordingKind(kind), u"Zoom"_qs);
        QCOMPARE(rig.library->recordings(), before);
        QCOMPARE(rig.recorder->activeID(), activeBefore);
        QCOMPARE(rig.server->captures, captures);
        QCOMPARE(rig.probe.microphonePrompts, 0);
        // The 1 belongs to the first start; the ignored one does not show the panel again.
        QCOMPARE(rig.panel.shows, recording ? 1 : 0);
    }

    // A start that arrives while another waits for system audio is ignored: one recording, one record.
    void overlappingStartsMakeOneRecording() {
        RecorderRig rig;
        // Starts at zero, so the hook blocks when the monitor is about to be captured and stays
        // blocked until the release below. It has to run on a thread other than the test's, or
        // start() could not return here.
        std::binary_semaphore systemAudio(0);
        rig.server->beforeCapture = [&](Device d) {
            if (d == Device::defaultSinkMonitor)
                systemAudio.acquire();
        };
        // A QCoro task runs at once up to its first wait, so the start is already under way when
        // this returns.
        QCoro::Task<> first = rig.recorder->start(RecordingKind::meeting, u"Zoom"_qs);
        QVERIFY(!first.isReady()); // waiting for system audio
        // Still false at this point, so isRecording() alone cannot tell the second request that a
        // start is in progress.
        QVERIFY(!rig.recorder->isRecording());
        QCoro::Task<> second = rig.recorder->start(RecordingKind::note, std::nullopt);
        // Ready before the semaphore is released: the second request is dropped at once and does
        // not queue behind the first.
        QVERIFY(second.isReady());
        // Has to come before the await, which would otherwise wait for a capture that cannot
        // begin.
        systemAudio.release();
        RecorderRig::await(std::move(first));
        // The hook refers to the local semaphore, which is at zero again, so a later capture of
        // system audio would block on it.
        rig.server->beforeCapture = {};
        RecorderRig::await(std::move(second));
        QCOMPARE(rig.library->recordings().size(), 1);
        QCOMPARE(rig.library->recordings().first().title, u"Zoom call"_qs);
        QCOMPARE(rig.recorder->activeKind(), RecordingKind::meeting);
        // Counted on disk as well, since a start given up halfway could leave a folder that the
        // library does not know.
        QCOMPARE(QDir(rig.library->recordingsURL()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        rig.stop();
        QVERIFY(rig.library->pendingRecordings().size() == 1);
        // The recorder takes requests again afterwards.
        rig.start(RecordingKind::note);
        QVERIFY(rig.recorder->isRecording());
        rig.stop();
    }

    void noPermission_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("prompts");
        using S = PermissionProbe::Status;
        QTest::newRow("refused before") << int(S::denied) << 0;
        QTest::newRow("refused when asked") << int(S::notDetermined) << 1;
    }
    void noPermission() {
        QFETCH(int, status);
        QFETCH(int, prompts);
        RecorderRig rig;
        rig.probe.microphone = PermissionProbe::Status(status);
        // `microphone` is the state found at the start, `answer` what the prompt brings. A state
        // of denied leads to the alert without a prompt; notDetermined asks once and then shows
        // the same alert.
        rig.probe.answer = PermissionProbe::Status::denied;
        rig.start(RecordingKind::note);
        QCOMPARE(rig.probe.microphonePrompts, prompts);
        QCOMPARE(rig.alerts.shown.size(), 1u);
        QCOMPARE(rig.alerts.shown[0].message, u"Talvo needs microphone access"_qs);
        QCOMPARE(rig.alerts.shown[0].informativeText, Recorder::microphoneAccessInformation());
        QVERIFY(!rig.recorder->isRecording());
        QVERIFY(rig.library->recordings().isEmpty());
        QCOMPARE(rig.server->captures, 0);
        QCOMPARE(QDir(rig.library->recordingsURL()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
        // Granted when asked: the recording starts.
        rig.probe.microphone = PermissionProbe::Status::notDetermined;
        rig.probe.answer = PermissionProbe::Status::authorized;
        // Uses the same recorder, so the refused attempt must not have left it believing that a
        // start is still under way.
        rig.start(RecordingKind::note);
        QVERIFY(rig.recorder->isRecording());
        rig.stop();
    }

    void microphoneCannotStart_data() {
        QTest::addColumn<bool>("hasInput");
        QTest::addColumn<QString>("information");
        QTest::newRow("no microphone") << false << AudioError::noMicrophone().message();
        QTest::newRow("server refuses") << true << u"Connection refused"_qs;
    }
    void microphoneCannotStart() {
        QFETCH(bool, hasInput);
        QFETCH(QString, information);
        RecorderRig rig;
        if (!hasInput)
            rig.server->source.reset();
        // Each row has one cause: either there is no source at all, or there is one and the server
        // refuses to capture from it.
        rig.server->refuseCapture = hasInput;
        // A meeting is the harder case, because it also wants system audio, and that must not be
        // left capturing when the microphone fails.
        rig.start(RecordingKind::meeting, u"Zoom"_qs);
        QCOMPARE(rig.alerts.shown.size(), 1u);
        QCOMPARE(rig.alerts.shown[0].message, u"Couldn't start recording"_qs);
        QCOMPARE(rig.alerts.shown[0].informativeText, information);
        QVERIFY(!rig.recorder->isRecording());
        QVERIFY(rig.library->recordings().isEmpty());
        QVERIFY(!rig.server->isCapturing(Device::defaultSinkMonitor));
        QCOMPARE(rig.panel.shows, 0);
        QCOMPARE(rig.refreshes, 0);
        // Nothing is left behind: not even an empty folder.
        QCOMPARE(QDir(rig.library->recordingsURL()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    }

    // ---- stopping ---------------------------------------------------------------------------------

    void stopStoresTheLengthAndQueues() {
        RecorderRig rig;
        QSignalSpy queued(rig.recorder.get(), &Recorder::readyForProcessing);
        rig.start(RecordingKind::meeting);
        const QUuid id = *rig.recorder->activeID();
        // The two streams differ in amplitude, so a level taken from the system audio instead of
        // the microphone would show in the next check.
        for (int i = 0; i < 8; ++i) {
            rig.server->deliver(Device::defaultSource, toneBlock(1, 0.5f));
            rig.server->deliver(Device::defaultSinkMonitor, toneBlock(2, 0.25f));
        }
        // Levels cross from the capture thread through the event loop, which QTRY_COMPARE keeps
        // running while it waits. The window is copied only after that, to be compared again after
        // the stop.
        QTRY_COMPARE(rig.recorder->levels().last(), levelOf(0.5f));
        // Ticks come every 0.5 s, so 3.25 s after the start the last one was at 3.0, and that is
        // what elapsed() shows. The stored length is read from the clock at the stop and keeps the
        // full 3.25.
        rig.advance(3250ms);
        QCOMPARE(rig.recorder->elapsed(), 3.0);
        const QList<float> levels = rig.recorder->levels();
        rig.stop();

        QVERIFY(!rig.recorder->isRecording());
        QCOMPARE(rig.recorder->activeKind(), std::nullopt);
        QCOMPARE(rig.recorder->elapsed(), 3.0); // kept, like the levels
        QCOMPARE(rig.recorder->levels(), levels);
        QVERIFY(!rig.server->isCapturing(Device::defaultSource));
        QVERIFY(!rig.server->isCapturing(Device::defaultSinkMonitor));
        const Recording rec = *rig.library->findRecording(id);
        QCOMPARE(rec.duration, 3.25);
        QCOMPARE(rec.status, Recording::Status::transcribing);
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0][0].value<QUuid>(), id);
        QCOMPARE(rig.panel.hides, 1);
        // One refresh at the start and one at the stop.
        QCOMPARE(rig.refreshes, 2);
        // Both files are complete: every block sent is in them.
        for (const QString& name : {u"mic.m4a"_qs, u"system.m4a"_qs}) {
            // AAC is coded in frames of 1024 samples, about 21 ms at 48 kHz, so the length need
            // not match the samples sent exactly. The 0.03 s leaves room for one such frame.
            const double seconds = audioDuration(rig.folderOf(id) + u'/' + name);
            QVERIFY2(std::abs(seconds - 8.0 * MicCapture::blockFrames / 48000) < 0.03,
                     qPrintable(name + u' ' + QString::number(seconds)));
        }
        // Written to the record's file too.
        rig.library->flush();
        const QJsonObject stored = QJsonDocument::fromJson(rig.lib.readFile(u"Recordings/"_qs + uuidText(id) +
                                                                            u"/recording.json"_qs))
                                       .object();
        // The stored status matters as much as the one in memory: if the program ends before the
        // transcription, the file is what the next start finds.
        QCOMPARE(stored[u"status"].toString(), u"transcribing"_qs);
        QCOMPARE(stored[u"duration"].toDouble(), 3.25);
    }

    void stopAndBookmarkWhileIdleChangeNothing() {
        RecorderRig rig;
        QSignalSpy queued(rig.recorder.get(), &Recorder::readyForProcessing);
        QSignalSpy toast(rig.recorder.get(), &Recorder::toastChanged);
        // No recording was ever started here, so neither call has an active record to change.
        rig.stop();
        rig.recorder->bookmark();
        QCOMPARE(queued.size(), 0);
        QCOMPARE(toast.size(), 0);
        QCOMPARE(rig.panel.hides, 0);
        QCOMPARE(rig.refreshes, 0);
        QVERIFY(rig.library->recordings().isEmpty());
    }

    // A second stop while the first waits for system audio to end would store and queue twice.
    void aStopDuringAStopIsIgnored() {
        RecorderRig rig;
        QSignalSpy queued(rig.recorder.get(), &Recorder::readyForProcessing);
        rig.start(RecordingKind::meeting);
        std::binary_semaphore systemAudio(0);
        // Holds back the end of the system audio, so the first stop stays suspended until the
        // release below.
        rig.server->beforeStreamEnds = [&](Device d) {
            if (d == Device::defaultSinkMonitor)
                systemAudio.acquire();
        };
        QCoro::Task<> first = rig.recorder->stop();
        QVERIFY(!first.isReady()); // waiting for system audio to end
        // Still true in the middle of a stop, so asking whether a recording is running is not
        // enough to turn the second stop away.
        QVERIFY(rig.recorder->isRecording());
        QCoro::Task<> second = rig.recorder->stop();
        // Finished without waiting: the second call neither joins the first nor repeats its work.
        // The counts of 1 at the end confirm it.
        QVERIFY(second.isReady());
        systemAudio.release();
        RecorderRig::await(std::move(first));
        rig.server->beforeStreamEnds = {};
        QCOMPARE(queued.size(), 1);
        QCOMPARE(rig.panel.hides, 1);
    }

    // ---- the clock --------------------------------------------------------------------------------

    void clockTicksEveryHalfSecondWhileRecording() {
        RecorderRig rig;
        QSignalSpy changes(rig.recorder.get(), &Recorder::elapsedChanged);
        rig.start(RecordingKind::note);
        // One millisecond short of the first tick, then exactly on it: elapsed() changes with a
        // tick and not in between.
        rig.advance(499ms);
        QCOMPARE(rig.recorder->elapsed(), 0.0);
        rig.advance(1ms);
        QCOMPARE(rig.recorder->elapsed(), 0.5);
        // Each tick reads the clock: a late tick shows the whole time.
        rig.lib.clock.setNow(rig.lib.clock.now().addMSecs(300));
        rig.advance(500ms);
        // The 0.5 s shown before, 0.3 s set on the clock without a tick and 0.5 s advanced make
        // 1.3. Counting ticks would give 1.0.
        QCOMPARE(rig.recorder->elapsed(), 1.3);
        rig.stop();
        const int afterStop = int(changes.size());
        // Time enough for four more ticks if the timer were still running.
        rig.advance(2000ms);
        QCOMPARE(rig.recorder->elapsed(), 1.3);
        QCOMPARE(changes.size(), afterStop);
        // A new recording starts from 0 and the old clock does not come back.
        rig.start(RecordingKind::note);
        QCOMPARE(rig.recorder->elapsed(), 0.0);
        rig.advance(500ms);
        QCOMPARE(rig.recorder->elapsed(), 0.5);
        rig.stop();
    }

    // ---- bookmarks --------------------------------------------------------------------------------

    void bookmarkStoresTheExactTimeAndShowsAToast() {
        RecorderRig rig;
        rig.start(RecordingKind::meeting);
        const QUuid id = *rig.recorder->activeID();
        // Chosen to fall between ticks: the last one was at 65.0 s, so a bookmark taken from
        // elapsed() would lose the 0.4 s.
        rig.advance(65400ms);
        rig.recorder->bookmark();
        QCOMPARE(rig.library->findRecording(id)->bookmarks, QList<double>{65.4});
        // The toast drops the fraction: 65.4 s is 1 minute and 5 seconds.
        QCOMPARE(rig.recorder->toast(), u"Marked 1:05"_qs);

        // A second bookmark a second later: its own toast, but the first one's timer clears it.
        rig.advance(1000ms);
        rig.recorder->bookmark();
        QCOMPARE(rig.library->findRecording(id)->bookmarks, (QList<double>{65.4, 66.4}));
        QCOMPARE(rig.recorder->toast(), u"Marked 1:06"_qs);
        // The first toast appeared at 65.4 s. After 1000 + 499 ms the second text is still there;
        // at 1500 ms the first timer clears it, although the second toast is only half a second
        // old.
        rig.advance(499ms);
        QCOMPARE(rig.recorder->toast(), u"Marked 1:06"_qs);
        rig.advance(1ms);
        QCOMPARE(rig.recorder->toast(), std::nullopt);
        rig.stop();
        // Kept with the stopped recording.
        QCOMPARE(rig.library->findRecording(id)->bookmarks, (QList<double>{65.4, 66.4}));
        // Long enough for the second bookmark's timer to run out as well. It finds the toast
        // already gone, and nothing comes back.
        rig.advance(2000ms);
        QCOMPARE(rig.recorder->toast(), std::nullopt);
    }

    // ---- levels -----------------------------------------------------------------------------------

    void levelsArriveFromTheCaptureThread() {
        RecorderRig rig;
        QCOMPARE(rig.recorder->levels(), QList<float>(Recorder::levelCount, 0.0f));
        rig.start(RecordingKind::note);
        QCOMPARE(rig.recorder->levels(), QList<float>(Recorder::levelCount, 0.0f)); // the start keeps them
        // Two clearly different amplitudes, so that the order in the window can be told: the
        // quieter block is sent last and has to stand at the end.
        rig.server->deliver(Device::defaultSource, toneBlock(1, 0.5f));
        rig.server->deliver(Device::defaultSource, toneBlock(1, 0.05f));
        // Posted, not applied on the capture thread.
        QCOMPARE(rig.recorder->levels(), QList<float>(Recorder::levelCount, 0.0f));
        QTRY_COMPARE(rig.recorder->levels(), window({levelOf(0.5f), levelOf(0.05f)}));
        rig.stop();
    }

    void levelWindow() {
        RecorderRig rig;
        QSignalSpy changes(rig.recorder.get(), &Recorder::levelsChanged);
        rig.start(RecordingKind::note);
        const QUuid first = *rig.recorder->activeID();
        for (int i = 1; i <= 30; ++i)
            rig.recorder->pushLevel(first, float(i) / 100);
        // Of the levels 0.01 to 0.30 the newest 24 are left. The first 30 - 24 = 6 have been
        // pushed out at the front, so the window begins with 0.07.
        QCOMPARE(rig.recorder->levels().size(), Recorder::levelCount);
        QCOMPARE(rig.recorder->levels().first(), 0.07f);
        QCOMPARE(rig.recorder->levels().last(), 0.30f);
        // Every one of these pushes changed the window, so each was signalled.
        QCOMPARE(changes.size(), 30);
        rig.stop();

        // Levels still on their way from the stopped recording change nothing.
        const QList<float> kept = rig.recorder->levels();
        // Each level carries the id of its recording. Nothing is active after the stop, so this
        // one has no recording to belong to.
        rig.recorder->pushLevel(first, 0.9f);
        QCOMPARE(rig.recorder->levels(), kept);

        // The next recording starts with the old window; its first levels push the old ones out, while
        // late ones of the first recording are still dropped.
        rig.start(RecordingKind::meeting);
        const QUuid second = *rig.recorder->activeID();
        QCOMPARE(rig.recorder->levels(), kept);
        rig.recorder->pushLevel(second, 0.5f);
        rig.recorder->pushLevel(first, 0.9f);
        // The window has moved by one place, for the second recording's 0.5. The 0.9 pushed after
        // it under the old id is not there.
        QCOMPARE(rig.recorder->levels(), kept.mid(1) + QList<float>{0.5f});
        // A level equal to a window full of it changes nothing and tells no one.
        for (int i = 0; i < Recorder::levelCount; ++i)
            rig.recorder->pushLevel(second, 0.25f);
        // Taken once the window holds nothing but 0.25. The next push drops one 0.25 and adds
        // another, so the content stays equal and no signal may follow.
        const qsizetype told = changes.size();
        rig.recorder->pushLevel(second, 0.25f);
        QCOMPARE(changes.size(), told);
        QCOMPARE(rig.recorder->levels(), QList<float>(Recorder::levelCount, 0.25f));
        rig.stop();
    }

    // ---- the widgets ------------------------------------------------------------------------------

    // Three refresh requests 0.1 s apart during a recording write the statistics file once, and it
    // carries the recording.
    void widgetStatisticsCarryTheRecording() {
        RecorderRig rig;
        const QString group = u"K7W2Q9XN5B.talvo.shared"_qs;
        const QString dataHome = rig.lib.dir.path() + u"/share"_qs;
        QDir().mkpath(dataHome + u'/' + group);
        FakeWidgetCenter widgets;
        // A clock apart from the rig's, so the debounce time passes only where the test advances
        // it and not with the recorder's ticks.
        ManualMonotonicClock debounce;
        WidgetRefresher refresher([&]() -> const Library& { return *rig.library; }, widgets,
                                  SharedStatsFile([&] { return std::optional<QString>(group); }, dataHome),
                                  rig.lib.clock, debounce);
        refresher.setRecorder(*rig.recorder);
        rig.start(RecordingKind::meeting, u"Zoom"_qs);
        // Attached after the recording has started, so that only refreshes from here on are
        // counted.
        QSignalSpy written(&refresher, &WidgetRefresher::refreshed);
        // The requests come at 0, 100 and 200 ms. The clock is not moved after the third, so no
        // write is due yet when the count is first checked.
        for (int i = 0; i < 3; ++i) {
            refresher.schedule();
            if (i < 2)
                debounce.advance(std::chrono::milliseconds(100));
        }
        QCOMPARE(written.size(), 0);
        // A full debounce time after the last request brings the one write. The longer wait after
        // it brings no second one, so the three requests were merged and not merely delayed.
        debounce.advance(std::chrono::milliseconds(WidgetRefresher::debounceMs));
        QCOMPARE(written.size(), 1);
        debounce.advance(std::chrono::milliseconds(WidgetRefresher::debounceMs + 100));
        QCOMPARE(written.size(), 1);
        QCOMPARE(widgets.reloads, 1);
        QFile file(dataHome + u'/' + group + u"/widget-stats.json"_qs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject stats = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(stats[u"recordingKind"].toString(), u"meeting"_qs);
        QCOMPARE(stats[u"recordingStarted"].toDouble(),
                 SharedStats::referenceSeconds(rig.recorder->startedAt()));
        rig.stop();
        // Asked for directly, without waiting for another write: both fields have to be empty as
        // soon as the stop is done.
        const SharedStats idle = refresher.currentStats();
        QCOMPARE(idle.recordingKind, std::nullopt);
        QCOMPARE(idle.recordingStarted, std::nullopt);
    }

    // ---- recordings cut off by the end of the program --------------------------------------------------

    void interruptedRecordingsGetTheirLengthAndWait() {
        // Filled in by the lambda and used after it, because the ids are needed to find the
        // records again once the recorder has worked on them.
        Recording cut, stopped;
        QString folder;
        const auto prepare = [&](LibraryFixture& lib) {
            // A meeting cut off while recording: its system file lost its end, as a killed process
            // leaves a fragmented file, and one of its files is missing.
            cut = LibraryFixture::recording(u"Meeting"_qs, lib.clock.now(), Recording::Status::recording);
            cut.audioFiles = {u"mic.m4a"_qs, u"system.m4a"_qs, u"missing.m4a"_qs};
            lib.storeRecording(cut);
            folder = lib.path(u"Recordings/"_qs + uuidText(cut.id));
            writeTone(folder + u"/mic.m4a"_qs, 1.0);
            writeTone(folder + u"/system.m4a"_qs, 4.0);
            QFile system(folder + u"/system.m4a"_qs);
            // Cutting 4 s to six tenths leaves about 2.4 s, less whatever the broken last fragment
            // held. A fragmented file can be decoded up to that point, and what remains is still
            // longer than the microphone's 1 s.
            system.resize(system.size() * 6 / 10);
            // One that was stopped properly keeps its length.
            stopped = LibraryFixture::recording(u"Stopped"_qs, lib.clock.now().addSecs(-60),
                                                Recording::Status::transcribing);
            stopped.audioFiles = {u"mic.m4a"_qs};
            // No audio is stored for this record, so a recovery that wrongly measured it could not
            // arrive at 12.
            stopped.duration = 12;
            lib.storeRecording(stopped);
        };
        // Handed to the constructor so that the records and their audio are in place before the
        // recorder is asked to recover anything.
        RecorderRig rig(prepare);
        // Only the record left with status recording counts as interrupted. For the other one,
        // transcribing means that its stop was completed.
        QCOMPARE(rig.library->interruptedRecordings(), QList<QUuid>{cut.id});
        RecorderRig::await(rig.recorder->recoverInterrupted());

        // The length follows the longest audio that can be read, here the shortened system file,
        // and missing.m4a does not prevent the recovery.
        const Recording rec = *rig.library->findRecording(cut.id);
        QCOMPARE(rec.status, Recording::Status::transcribing);
        // What was written before the cut decodes: well past the microphone's second.
        QVERIFY2(rec.duration > 1.5 && rec.duration < 4.0, qPrintable(QString::number(rec.duration)));
        rig.library->flush();
        const QJsonObject stored =
            QJsonDocument::fromJson(
                rig.lib.readFile(u"Recordings/"_qs + uuidText(cut.id) + u"/recording.json"_qs))
                .object();
        QCOMPARE(stored[u"status"].toString(), u"transcribing"_qs);
        QCOMPARE(stored[u"duration"].toDouble(), rec.duration);
        QCOMPARE(rig.library->findRecording(stopped.id)->duration, 12.0);
        QCOMPARE(rig.library->pendingRecordings().size(), 2); // both go to the queue at start-up
    }
};

// A core application is enough: it provides the event loop that timers and queued calls need,
// without a display.
QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
