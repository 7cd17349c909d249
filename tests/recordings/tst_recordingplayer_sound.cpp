// The recording player on the test environment's sound server, heard through the monitor of its
// output "speakers": the tracks stay in step, playing from a point skips the track that ended, the end
// is noticed, and pause and resume keep the positions.

#include "audio/AudioTestSupport.h"
#include "recordings/PlaybackTracks.h"
#include "recordings/RecordingPlayer.h"

#include "model/TimerClock.h"
#include "platform/linux/PulseSoundServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <numbers>

using namespace talvo;
using namespace talvo::test;

namespace {

constexpr double toneRate = 48000;

// The microphone side carries 1 kHz in the left channel, the system side 3 kHz in the right, so the
// monitor shows each track on its own channel; both click at 1 s.
const std::vector<ToneTrack> meetingTracks{
    {"mic.m4a", 48000, 2, 20.0, 1000, {true, false}, 1.0},
    {"system.m4a", 48000, 2, 40.0, 3000, {false, true}, 1.0},
};

// Records what the output plays, as 48 kHz stereo float.
class MonitorRecording {
public:
    explicit MonitorRecording(const QString& path) : m_path(path) {
        m_process.setStandardOutputFile(path);
        m_process.start("parec", {"--latency-msec=20", "-d", "speakers.monitor", "--raw", "--format=float32le",
                                  "--rate=48000", "--channels=2"});
    }
    bool started() { return m_process.waitForStarted(5000); }
    std::vector<float> stop() {
        m_process.terminate();
        m_process.waitForFinished(5000);
        QFile file(m_path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        std::vector<float> out(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
        return out;
    }

private:
    QString m_path;
    QProcess m_process;
};

// Where the click is in one channel: the tone at `hz` is cancelled by a notch (a sine obeys
// x[n] = 2 cos(w) x[n-1] - x[n-2]), so what is left is the click.
std::size_t clickFrame(const std::vector<float>& interleaved, int channel, double hz) {
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / toneRate);
    std::size_t best = 0;
    double strongest = 0;
    for (std::size_t i = 2; i < interleaved.size() / 2; ++i) {
        const double residue = interleaved[2 * i + std::size_t(channel)] -
                               k * interleaved[2 * (i - 1) + std::size_t(channel)] +
                               interleaved[2 * (i - 2) + std::size_t(channel)];
        if (std::abs(residue) > strongest) {
            strongest = std::abs(residue);
            best = i;
        }
    }
    return best;
}

} // namespace

class TestRecordingPlayerSound : public QObject {
    Q_OBJECT

    LibraryFixture m_fx;
    std::unique_ptr<Library> m_library;
    Recording m_meeting;
    std::shared_ptr<SoundServer> m_server;

    QString path(const QString& name) const { return m_fx.dir.filePath(name); }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/test-env)");
        m_library = m_fx.open();
        m_meeting = toneRecording(m_fx, meetingTracks, {"mic.m4a", "system.m4a"});
        m_server = std::make_shared<PulseSoundServer>();
    }

    void clicksArriveTogether() {
        TimerClock timers;
        RecordingPlayer player(*m_library, m_server, timers);
        player.load(m_meeting);
        QCOMPARE(player.trackCount(), 2);
        MonitorRecording monitor(path("clicks.raw"));
        QVERIFY(monitor.started());
        QTest::qWait(300);
        player.play(0.5);
        QVERIFY(player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1.3, 10000);
        player.pause();
        const std::vector<float> heard = monitor.stop();
        QVERIFY(toneLevel(heard, 2, 0, toneRate, 1000) > 0.01);
        QVERIFY(toneLevel(heard, 2, 1, toneRate, 3000) > 0.01);
        const auto left = qint64(clickFrame(heard, 0, 1000));
        const auto right = qint64(clickFrame(heard, 1, 3000));
        QVERIFY2(left > 0 && std::abs(left - right) <= qint64(toneRate / 1000),
                 qPrintable(QStringLiteral("left %1, right %2").arg(left).arg(right)));
    }

    // From 30 s the 20 s track sits at its end: only the 3 kHz side is heard.
    void fromThirtyOnlyTheLongTrackSounds() {
        TimerClock timers;
        RecordingPlayer player(*m_library, m_server, timers);
        player.load(m_meeting);
        MonitorRecording monitor(path("thirty.raw"));
        QVERIFY(monitor.started());
        QTest::qWait(300);
        player.play(30.0);
        QCOMPARE(player.trackPositions()[0], player.trackDurations()[0]);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 30.8, 10000);
        player.stop();
        const std::vector<float> heard = monitor.stop();
        QVERIFY(toneLevel(heard, 2, 1, toneRate, 3000) > 0.02);
        QVERIFY(toneLevel(heard, 2, 0, toneRate, 1000) < 0.001);
        QVERIFY(rms(heard) > 0.01);
        QCOMPARE(player.trackPositions()[0], player.trackDurations()[0]);
        QVERIFY(player.trackPositions()[1] > 30.8);
    }

    // Playback ends with the longer track, and the player says so within one tick of the end.
    void theEndIsNoticed() {
        TimerClock timers;
        RecordingPlayer player(*m_library, m_server, timers);
        player.load(m_meeting);
        const double length = player.trackDurations()[1];
        QSignalSpy playing(&player, &RecordingPlayer::isPlayingChanged);
        QElapsedTimer clock;
        clock.start();
        player.play(length - 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
        const double took = double(clock.elapsed()) / 1000;
        QCOMPARE(playing.count(), 2);
        QVERIFY2(took >= 0.9 && took <= 1.0 + 0.25 + 0.5, qPrintable(QString::number(took)));
        QVERIFY2(std::abs(player.currentTime() - length) < 0.05, qPrintable(QString::number(player.currentTime())));
    }

    void pauseAndResumeKeepBothPositions() {
        TimerClock timers;
        RecordingPlayer player(*m_library, m_server, timers);
        player.load(m_meeting);
        player.play(19.5);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 20.0, 10000);
        player.pause();
        const QList<double> kept = player.trackPositions();
        QCOMPARE(kept[0], player.trackDurations()[0]);
        QVERIFY(kept[1] > 20.0);
        QTest::qWait(300);
        QCOMPARE(player.trackPositions(), kept);
        // Playing again starts where the pause left off. The server may already have played a few
        // frames by the time `play` returns (39 of them on a slow run under the sanitizers).
        player.play();
        const QList<double> resumed = player.trackPositions();
        QCOMPARE(resumed[0], kept[0]);
        QVERIFY2(resumed[1] >= kept[1] && resumed[1] < kept[1] + 0.1,
                 qPrintable(QString::number(resumed[1] - kept[1])));
        QTRY_VERIFY_WITH_TIMEOUT(player.trackPositions()[1] > kept[1] + 0.3, 10000);
        QCOMPARE(player.trackPositions()[0], kept[0]);
        player.stop();
    }

    void missingFilesGiveNoTracks() {
        TimerClock timers;
        RecordingPlayer player(*m_library, m_server, timers);
        Recording gone = m_meeting;
        gone.id = QUuid::createUuid();
        player.load(gone);
        QCOMPARE(player.trackCount(), 0);
        player.play(0.0);
        QVERIFY(!player.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestRecordingPlayerSound)
#include "tst_recordingplayer_sound.moc"
