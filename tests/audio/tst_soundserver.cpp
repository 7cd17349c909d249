// Capture from a real sound server: speech spoken into the default input, a tone played to the default
// output, levels, a missing microphone, a server that goes away, a recording process that is killed, and
// whether the microphone is busy.

#include "audio/AudioTestSupport.h"
#include "audio/PrivateSoundServer.h"

#include "audio/AudioError.h"
#include "audio/AudioFiles.h"
#include "audio/MicCapture.h"
#include "audio/SystemAudioCapture.h"
#include "platform/linux/PulseSoundServer.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <mutex>

using namespace talvo;
using namespace talvo::test;

namespace {

// What the capture thread delivered, gathered for the test thread.
struct Collected {
    // Guards the three members below, which the capture thread writes and the test thread reads.
    std::mutex lock;
    AudioBlock audio;
    QList<float> levels;
    int blocks = 0;

    // Takes the lock itself, so it can be polled during a recording. Calling it while already
    // holding the lock would deadlock, as the mutex is not recursive.
    int blockCount() {
        std::lock_guard locked(lock);
        return blocks;
    }

    // The callbacks keep a pointer to this object, so it has to stay alive until the capture has
    // stopped or been destroyed. Call it before start(), so that the first block is not missed.
    void attach(MicCapture& capture) {
        capture.onBuffer = [this](const AudioBlock& block) {
            std::lock_guard locked(lock);
            // The first block decides the format, and later blocks are appended channel by channel
            // on the assumption that theirs is the same.
            if (audio.channels.empty())
                audio = AudioBlock(block.format(), 0);
            for (std::size_t c = 0; c < audio.channels.size(); ++c)
                audio.channels[c].insert(audio.channels[c].end(), block.channels[c].begin(),
                                         block.channels[c].end());
            ++blocks;
        };
        capture.onLevel = [this](float level) {
            std::lock_guard locked(lock);
            levels << level;
        };
    }
};

// A microphone built from virtual devices: what is played into feed comes out of its monitor, and
// the remap module presents that monitor as an ordinary source named mic. Order matters, since
// feed must exist before it can be remapped and devices must exist before they become defaults.
// The 16 kHz mono of feed is the format the tests expect from the microphone.
const QStringList serverWithMicrophone{
    "load-module module-null-sink sink_name=out rate=48000 channels=2",
    "load-module module-null-sink sink_name=feed rate=16000 channels=1",
    "load-module module-remap-source master=feed.monitor source_name=mic",
    "set-default-sink out",
    "set-default-source mic",
};

} // namespace

// Unlike a fake, a real server delivers on its own thread and in its own time. The tests therefore
// wait or poll with a timeout, and compare lengths and levels within tolerances. Those that remove
// devices or kill the server start a private one, so the shared server stays usable for the
// others.
class TestSoundServer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        // Skipping in initTestCase skips the whole test class, including the tests that would
        // start a private server.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/test-env)");
        QVERIFY(m_dir.isValid());
    }

    // Speech spoken into the default input arrives in the blocks and, the same, in the file.
    void speechArrivesInBlocksAndFile() {
        bool ok = false;
        run("espeak-ng", {"-v", "en-us", "-s", "150", "-w", path("speech.wav"), "testing one two three"},
            &ok);
        QVERIFY(ok);
        const AudioBlock speech = decodeAll(path("speech.wav"));
        // The loud part of the synthesised speech is the yardstick for both the blocks and the
        // file. Requiring more than a second rules out a silent or truncated synthesis.
        const double spoken = loudTime(speech.channels[0], speech.sampleRate);
        QVERIFY(spoken > 1.0);

        Collected got;
        MicCapture capture(systemSoundServer());
        got.attach(capture);
        capture.start(path("mic.m4a"));
        // Records silence first, which the check of the first level relies on. The wait after
        // playback lets the end of the speech travel through the server before the capture stops.
        QTest::qWait(400);
        QVERIFY(play("micfeed", path("speech.wav")));
        QTest::qWait(400);
        capture.stop();

        std::lock_guard locked(got.lock);
        QCOMPARE(got.audio.format(), (AudioFormat{16000, 1}));
        // A block of 2048 frames lasts 128 ms at 16 kHz, so the two waits and over a second of
        // speech give about 14 blocks or more.
        QVERIFY(got.blocks > 10);
        // Blocks arrive full: a shorter one, even at the end, would break this equality.
        QVERIFY(got.audio.frameLength() == std::size_t(got.blocks) * MicCapture::blockFrames);
        // The blocks hold the speech, as long as it was spoken.
        const std::vector<float>& heard = got.audio.channels[0];
        QVERIFY2(std::abs(loudTime(heard, 16000) - spoken) < 0.3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(loudTime(heard, 16000)).arg(spoken)));
        // One level for each block, so neither callback skipped one.
        QCOMPARE(got.levels.size(), got.blocks);
        QCOMPARE(got.levels.first(), 0.0f); // silence before the speech
        QVERIFY(*std::max_element(got.levels.begin(), got.levels.end()) > 0.5);

        // The file holds what the blocks held: the same length (but the encoder's priming) and energy.
        const AudioBlock file = decodeAll(path("mic.m4a"));
        QCOMPARE(file.format(), (AudioFormat{16000, 1}));
        // Removes the 1024 priming frames the decoder returns as well. For 20 blocks the file
        // holds 40960 + 1024 frames, which gives 2.56 s, the same as 40960 / 16000. The tolerance
        // of 0.02 s is 320 frames, so a single lost block would show.
        const double fileSeconds = (double(file.frameLength()) - 1024) / 16000;
        QVERIFY2(std::abs(fileSeconds - double(heard.size()) / 16000) < 0.02,
                 qPrintable(QString::number(fileSeconds)));
        // Similar lengths alone would also fit a file of silence or wrong gain, so the energy is
        // compared too.
        const double blockEnergy = rms(heard), fileEnergy = rms(file.channels[0]);
        QVERIFY2(std::abs(fileEnergy / blockEnergy - 1) < 0.1,
                 qPrintable(QStringLiteral("%1 vs %2").arg(fileEnergy).arg(blockEnergy)));
        QVERIFY(std::abs(loudTime(file.channels[0], 16000) - spoken) < 0.3);
    }

    void fullScaleGivesLevelOne() {
        bool ok = false;
        run("sox",
            {"-n", "-r", "16000", "-c", "1", "-b", "16", path("square.wav"), "synth", "1", "square", "400"},
            &ok);
        QVERIFY(ok);
        Collected got;
        MicCapture capture(systemSoundServer());
        got.attach(capture);
        // No path: only the blocks and levels are of interest here.
        capture.start();
        QTest::qWait(300);
        QVERIFY(play("micfeed", path("square.wav")));
        QTest::qWait(300);
        capture.stop();
        std::lock_guard locked(got.lock);
        // The silence around the playback must read exactly 0, and the square wave exactly 1.
        QVERIFY(got.levels.contains(0.0f));
        QCOMPARE(*std::max_element(got.levels.begin(), got.levels.end()), 1.0f);
    }

    // A tone played to the default output arrives in the system-audio file, at 48 kHz stereo.
    void systemAudioHearsTheOutput() {
        bool ok = false;
        run("sox",
            {"-n", "-r", "48000", "-c", "2", "-b", "16", path("tone.wav"), "synth", "1.5", "sine", "1000",
             "vol", "0.5"},
            &ok);
        QVERIFY(ok);
        SystemAudioCapture capture(systemSoundServer());
        finish(capture.start(path("system.m4a")));
        QTest::qWait(300);
        QVERIFY(play("speakers", path("tone.wav")));
        QTest::qWait(300);
        finish(capture.stop());
        const QJsonObject stream = probe(path("system.m4a"))["streams"].toArray().at(0).toObject();
        QCOMPARE(stream["codec_name"].toString(), "aac");
        QCOMPARE(stream["sample_rate"].toString(), "48000");
        QCOMPARE(stream["channels"].toInt(), 2);
        const AudioBlock audio = decodeAll(path("system.m4a"));
        for (const auto& channel : audio.channels) {
            // All of the tone arrives. A sound server under heavy load may let the monitor hear a
            // stretch of it twice after a rewind, so the upper bound is loose.
            const double heard = loudTime(channel, 48000);
            QVERIFY2(heard > 1.4 && heard < 2.2, qPrintable(QString::number(heard)));
            // The RMS of the whole file is diluted by the silence around the tone. Multiplying by
            // the square root of file length over tone length undoes that. With 100800 frames in
            // the file and 72000 of tone, a measured 0.299 times 1.183 gives 0.354, which is 0.5
            // divided by the square root of 2.
            QVERIFY(std::abs(rms(channel) * std::sqrt(audio.frameLength() / (1.5 * 48000)) -
                             0.5 / std::sqrt(2)) < 0.05);
        }
    }

    void noMicrophone_data() {
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<bool>("serverRuns");
        // This row also starts a server and kills it afterwards, so the address is a real one
        // where nobody answers any more.
        QTest::newRow("no server") << QStringList() << false;
        QTest::newRow("server without devices") << QStringList() << true;
        QTest::newRow("only an output, whose monitor is no microphone")
            << QStringList{"load-module module-null-sink sink_name=out"} << true;
    }
    void noMicrophone() {
        QFETCH(QStringList, modules);
        QFETCH(bool, serverRuns);
        PrivateSoundServer server(modules);
        QVERIFY2(server.running(), qPrintable(server.log()));
        if (!serverRuns)
            server.kill();
        auto pulse = std::make_shared<PulseSoundServer>(server.address());
        MicCapture capture(pulse);
        try {
            capture.start(path("nomic.m4a"));
            QFAIL("started without a microphone");
        } catch (const AudioError& error) {
            // A dead server, one without devices and one with only a monitor all give the caller
            // the same error.
            QCOMPARE(error, AudioError::noMicrophone());
        }
        QVERIFY(!QFile::exists(path("nomic.m4a")));
        // The query answers false when it cannot reach a server, instead of throwing.
        QVERIFY(!isMicrophoneBusy(pulse));
    }

    void noOutputToCapture() {
        // Without modules the server has no output, so there is no monitor to record from.
        PrivateSoundServer server({});
        QVERIFY2(server.running(), qPrintable(server.log()));
        SystemAudioCapture capture(std::make_shared<PulseSoundServer>(server.address()));
        try {
            finish(capture.start(path("system-none.m4a")));
            QFAIL("started without an output");
        } catch (const AudioError& error) {
            QCOMPARE(error, AudioError::noDisplay());
        }
        QVERIFY(!QFile::exists(path("system-none.m4a")));
    }

    // The server going away mid-recording finishes the microphone file with what was recorded.
    void serverGoesAwayWhileRecording() {
        PrivateSoundServer server(serverWithMicrophone);
        QVERIFY2(server.running(), qPrintable(server.log()));
        MicCapture capture(std::make_shared<PulseSoundServer>(server.address()));
        Collected got;
        got.attach(capture);
        capture.start(path("lost.m4a"));
        // Twelve blocks are 24576 frames, 1.536 s at 16 kHz, which is why the finished file is
        // expected to last more than 1.4 s.
        QTRY_VERIFY_WITH_TIMEOUT(got.blockCount() >= 12, 5000);
        server.kill();
        // Finished by the capture thread, before anyone calls stop().
        QTRY_VERIFY_WITH_TIMEOUT(
            probe(path("lost.m4a"))["format"].toObject()["duration"].toString().toDouble() > 1.4, 3000);
        // Counted only after the file is finished, since more blocks may have arrived between the
        // twelfth and the kill.
        const int blocks = got.blockCount();
        const AudioBlock file = decodeAll(path("lost.m4a"));
        // Allows a difference of one block between what was delivered and what was written. Twelve
        // blocks would ideally decode to 24576 + 1024 = 25600 frames.
        QVERIFY(std::abs(double(file.frameLength()) - 1024 - blocks * 2048.0) <= 2048);
        capture.stop();
    }

    // An output that disappears ends the system-audio capture; the file keeps what came before.
    void outputRemovedWhileCapturingSystemAudio() {
        PrivateSoundServer server(serverWithMicrophone);
        QVERIFY2(server.running(), qPrintable(server.log()));
        SystemAudioCapture capture(std::make_shared<PulseSoundServer>(server.address()));
        finish(capture.start(path("system-lost.m4a")));
        // The file appears with the first block, so the time waited next is counted from when
        // recording really began.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("system-lost.m4a")), 3000);
        QTest::qWait(1200);
        // Unloading by module name removes the null sinks, and the monitor being captured goes
        // with its output.
        QVERIFY(server.ctl({"unload-module", "module-null-sink"}));
        QTRY_VERIFY_WITH_TIMEOUT(
            probe(path("system-lost.m4a"))["format"].toObject()["duration"].toString().toDouble() > 1.0,
            3000);
        const double before = audioDuration(path("system-lost.m4a"));
        QTest::qWait(500);
        // The duration has to stay the same both after a pause and after stop(), which finds the
        // file already finished.
        QCOMPARE(audioDuration(path("system-lost.m4a")), before); // nothing more was written
        finish(capture.stop());
        QCOMPARE(audioDuration(path("system-lost.m4a")), before);
    }

    // A recording process killed mid-recording leaves a file that decodes up to about the last second.
    void killedRecordingLeavesDecodableFile() {
        // Needs a process of its own, because SIGKILL cannot be caught and leaves no chance to
        // finish the file.
        QProcess child;
        child.start(QStringLiteral(TALVO_BINARY_DIR "/bin/capture_child"), {path("killed.m4a")});
        QVERIFY(child.waitForReadyRead(10000));
        // The child prints this line once it records, so its start-up time does not eat into the
        // 3.5 s before the kill.
        QCOMPARE(child.readLine().trimmed(), "recording");
        QTest::qWait(3500);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const AudioBlock audio = decodeAll(path("killed.m4a"));
        // 32000 frames are 2 s at 16 kHz, out of about 3.5 s recorded.
        QVERIFY2(audio.frameLength() >= 16000 * 2, qPrintable(QString::number(audio.frameLength())));
    }

    void microphoneBusy() {
        PrivateSoundServer server(serverWithMicrophone);
        QVERIFY2(server.running(), qPrintable(server.log()));
        auto pulse = std::make_shared<PulseSoundServer>(server.address());
        QVERIFY(!isMicrophoneBusy(pulse));
        {
            // The scope ends the recording by destroying the capture, without a call to stop().
            // Both changes are polled for, because the server takes a moment to report them.
            MicCapture capture(pulse);
            capture.start();
            QTRY_VERIFY_WITH_TIMEOUT(isMicrophoneBusy(pulse), 3000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!isMicrophoneBusy(pulse), 3000);
        // Another program recording counts too.
        QProcess other;
        other.start("parec", {"-s", server.address(), "--latency-msec=20", "-d", "mic"});
        QVERIFY(other.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(isMicrophoneBusy(pulse), 3000);
        other.kill();
        other.waitForFinished();
    }

    // Queries keep their connection; one the server cut (a restart) is replaced without the caller
    // noticing more than the time the server was away.
    void queriesFollowARestartedServer_data() {
        QTest::addColumn<bool>("askedWhileAway");
        QTest::newRow("asked while away") << true;
        QTest::newRow("first asked after the restart") << false;
    }
    void queriesFollowARestartedServer() {
        QFETCH(bool, askedWhileAway);
        PrivateSoundServer server(serverWithMicrophone);
        QVERIFY2(server.running(), qPrintable(server.log()));
        // One object lives through the whole test, so the connection opened by the first query is
        // the one the kill cuts.
        PulseSoundServer pulse(server.address());
        QCOMPARE(pulse.defaultSourceFormat(), SoundStreamFormat({16000, 1}));
        server.kill();
        // When nothing is asked while the server is away, the first query after the restart is the
        // one that meets the broken connection and still has to return the right answer.
        if (askedWhileAway) {
            // With no server the queries return empty answers: no format, no monitor, no programs.
            QCOMPARE(pulse.defaultSourceFormat(), std::nullopt);
            QVERIFY(!pulse.hasDefaultSinkMonitor());
            QVERIFY(pulse.recordingPrograms().empty());
        }
        server.start();
        QVERIFY2(server.running(), qPrintable(server.log()));
        QCOMPARE(pulse.defaultSourceFormat(), SoundStreamFormat({16000, 1}));
        QVERIFY(pulse.hasDefaultSinkMonitor());
        // Asking about the source does not itself count as using it.
        QVERIFY(!pulse.isDefaultSourceRunning());
    }
};

QTEST_GUILESS_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
