// The recording player against a sound server the test plays out by hand: loading, playing from a
// point, the end of playback, pause and resume, and a lost or refused output.

#include "fakes/FakeSoundServer.h"
#include "fakes/ManualMonotonicClock.h"
#include "recordings/PlaybackTracks.h"
#include "recordings/RecordingPlayer.h"

#include <QSignalSpy>
#include <QThread>
#include <QTest>

using namespace talvo;
using namespace talvo::test;

namespace {

constexpr double toneRate = 48000;

// A short meeting: a 2 s microphone track (1 kHz, 16 kHz mono) and a 4 s system track (3 kHz, stereo).
const std::vector<ToneTrack> meetingTracks{
    {"mic.m4a", 16000, 1, 2.0, 1000, {true}},
    {"system.m4a", 48000, 2, 4.0, 3000, {true, true}},
};

struct Rig {
    LibraryFixture fx;
    std::unique_ptr<Library> library = fx.open();
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    ManualMonotonicClock clock;
    RecordingPlayer player{*library, server, clock};

    Recording meeting(const QStringList& files = {"mic.m4a", "system.m4a"}) {
        return toneRecording(fx, meetingTracks, files);
    }
    // The output plays `seconds` more, in steps a little faster than real time that leave the mixer
    // thread time to keep up, and the position is read as the timer would.
    void playOut(double seconds) {
        for (int left = int(seconds * toneRate); left > 0; left -= 1024) {
            server->pull(std::min(left, 1024));
            QThread::usleep(2000);
        }
        clock.advance(RecordingPlayer::tickInterval);
    }
    // Plays on until the player says it is done; false when it never does.
    bool playToTheEnd(double limitSeconds) {
        for (double played = 0; played < limitSeconds && player.isPlaying(); played += 0.25)
            playOut(0.25);
        return !player.isPlaying();
    }
};

bool near(double a, double b, double tolerance = 0.03) {
    return std::abs(a - b) <= tolerance;
}

} // namespace

class TestRecordingPlayer : public QObject {
    Q_OBJECT

private slots:
    void startsEmpty() {
        Rig rig;
        QVERIFY(!rig.player.isPlaying());
        QVERIFY(rig.player.loadedID().isNull());
        QCOMPARE(rig.player.currentTime(), 0.0);
        QCOMPARE(rig.player.trackCount(), 0);
        rig.player.play(1.0);
        QCOMPARE(rig.server->playbacks, 0);
    }

    // Missing and unreadable files are left out; the readable ones keep the recording's order.
    void loadKeepsReadableTracksInOrder() {
        Rig rig;
        Recording r = rig.meeting({"system.m4a", "gone.m4a", "junk.m4a", "mic.m4a"});
        rig.fx.writeFile("Recordings/" + uuidText(r.id) + "/junk.m4a", "not audio at all");
        QSignalSpy loaded(&rig.player, &RecordingPlayer::loadedIDChanged);
        rig.player.load(r);
        QCOMPARE(rig.player.loadedID(), r.id);
        QCOMPARE(loaded.count(), 1);
        const QList<double> durations = rig.player.trackDurations();
        QCOMPARE(durations.size(), 2);
        // The lengths the files declare, which count the encoder's padding at the end too.
        QVERIFY2(near(durations[0], 4.0, 0.07) && near(durations[1], 2.0, 0.07),
                 qPrintable(QString::number(durations[0]) + ' ' + QString::number(durations[1])));
        QCOMPARE(rig.player.trackPositions(), (QList<double>{0.0, 0.0}));
        QVERIFY(!rig.player.isPlaying());
        QVERIFY(!rig.player.failed());
    }

    void onlyMissingFilesGiveNothingToPlay() {
        Rig rig;
        Recording r = rig.meeting({"gone.m4a", "../system.m4a"});
        rig.player.load(r);
        QCOMPARE(rig.player.loadedID(), r.id);
        QCOMPARE(rig.player.trackCount(), 0);
        rig.player.play();
        rig.player.play(1.0);
        QVERIFY(!rig.player.isPlaying());
        QCOMPARE(rig.server->playbacks, 0);
        // The recording names audio, and none of it opens: the player says it cannot play.
        QVERIFY(rig.player.failed());
        // A recording that names no audio has nothing to fail on.
        Recording silent = rig.meeting({});
        rig.player.load(silent);
        QVERIFY(!rig.player.failed());
    }

    // Audio files that are there but hold nothing (an empty file, a fragment of junk): failed at load.
    void unreadableFilesFailAtLoad() {
        Rig rig;
        Recording r = rig.meeting({"empty.m4a", "junk.m4a"});
        rig.fx.writeFile("Recordings/" + uuidText(r.id) + "/empty.m4a", "");
        rig.fx.writeFile("Recordings/" + uuidText(r.id) + "/junk.m4a", "not audio at all");
        QSignalSpy failed(&rig.player, &RecordingPlayer::failedChanged);
        rig.player.load(r);
        QCOMPARE(rig.player.trackCount(), 0);
        QVERIFY(rig.player.failed());
        QCOMPARE(failed.count(), 1);
        rig.player.unload();
        QVERIFY(!rig.player.failed());
    }

    void loadingTheLoadedRecordingChangesNothing() {
        Rig rig;
        const Recording r = rig.meeting();
        rig.player.load(r);
        rig.player.play(1.0);
        rig.playOut(0.5);
        QSignalSpy changes(&rig.player, &RecordingPlayer::currentTimeChanged);
        rig.player.load(r);
        QVERIFY(rig.player.isPlaying());
        QVERIFY(rig.server->playbackAlive);
        QCOMPARE(rig.server->playbacks, 1);
        QCOMPARE(changes.count(), 0);
    }

    void loadingAnotherStopsAndStartsAtZero() {
        Rig rig;
        rig.player.load(rig.meeting());
        rig.player.play(1.0);
        rig.playOut(0.5);
        QVERIFY(rig.player.currentTime() > 1.0);
        const Recording other = rig.meeting({"mic.m4a"});
        rig.player.load(other);
        QVERIFY(!rig.player.isPlaying());
        QVERIFY(!rig.server->playbackAlive);
        QCOMPARE(rig.player.loadedID(), other.id);
        QCOMPARE(rig.player.currentTime(), 0.0);
        QCOMPARE(rig.player.trackCount(), 1);
        rig.clock.advance(RecordingPlayer::tickInterval);
        QCOMPARE(rig.clock.pendingSleeps(), 0);
        QCOMPARE(rig.player.currentTime(), 0.0);
    }

    // From a point past the short track's end: it sits at its end and adds silence; the long one plays.
    void playFromPastTheShortTrack() {
        Rig rig;
        rig.player.load(rig.meeting());
        rig.player.play(3.0);
        QVERIFY(rig.player.isPlaying());
        QCOMPARE(rig.server->playbackFormat, (SoundStreamFormat{toneRate, 2}));
        const QList<double> start = rig.player.trackPositions();
        QCOMPARE(start, (QList<double>{rig.player.trackDurations()[0], 3.0}));
        rig.playOut(0.5);
        const QList<double> later = rig.player.trackPositions();
        QCOMPARE(later[0], rig.player.trackDurations()[0]);
        QVERIFY2(later[1] > 3.0 && later[1] <= 3.5, qPrintable(QString::number(later[1])));
        QCOMPARE(rig.player.currentTime(), later[1]);
        const std::vector<float>& out = rig.server->played;
        QVERIFY(toneLevel(out, 2, 0, toneRate, 3000) > 0.1);
        QVERIFY(toneLevel(out, 2, 0, toneRate, 1000) < 0.01);
    }

    // Both tracks from the start: both tones sound, and the end comes at the long track's end.
    void playsToTheEndOfTheLongestTrack() {
        Rig rig;
        rig.player.load(rig.meeting());
        QSignalSpy playing(&rig.player, &RecordingPlayer::isPlayingChanged);
        rig.player.play(0.0);
        rig.playOut(1.0);
        QVERIFY(toneLevel(rig.server->played, 2, 1, toneRate, 1000) > 0.05);
        QVERIFY(toneLevel(rig.server->played, 2, 1, toneRate, 3000) > 0.05);
        QVERIFY(rig.playToTheEnd(10));
        QCOMPARE(playing.count(), 2);
        QVERIFY2(near(rig.player.currentTime(), 4.0, 0.07), qPrintable(QString::number(rig.player.currentTime())));
        QVERIFY(!rig.server->playbackAlive);
        QCOMPARE(rig.clock.pendingSleeps(), 0);
        // Played again without a time, a finished recording starts over.
        rig.player.play();
        QCOMPARE(rig.player.trackPositions(), (QList<double>{0.0, 0.0}));
        QVERIFY(rig.player.isPlaying());
    }

    void playFromBeyondTheEndEndsAtOnce() {
        Rig rig;
        rig.player.load(rig.meeting());
        rig.player.play(99.0);
        QCOMPARE(rig.player.trackPositions(), (QList<double>{rig.player.trackDurations()[0], rig.player.trackDurations()[1]}));
        rig.playOut(0.1);
        QVERIFY(!rig.player.isPlaying());
    }

    // Pause (and stop) keep each track where it was; play without a time goes on from there.
    void pauseAndResumeKeepEachPosition_data() {
        QTest::addColumn<bool>("useStop");
        QTest::addColumn<double>("from");
        QTest::newRow("pause, both tracks sounding") << false << 0.5;
        QTest::newRow("stop, short track ended") << true << 1.8;
    }
    void pauseAndResumeKeepEachPosition() {
        QFETCH(bool, useStop);
        QFETCH(double, from);
        Rig rig;
        rig.player.load(rig.meeting());
        rig.player.play(from);
        rig.playOut(0.5);
        const double shown = rig.player.currentTime();
        useStop ? rig.player.stop() : rig.player.pause();
        QVERIFY(!rig.player.isPlaying());
        QVERIFY(!rig.server->playbackAlive);
        QCOMPARE(rig.player.currentTime(), shown);
        rig.clock.advance(RecordingPlayer::tickInterval);
        QCOMPARE(rig.clock.pendingSleeps(), 0);
        const QList<double> kept = rig.player.trackPositions();
        QVERIFY2(kept[1] > from && kept[1] <= from + 0.5, qPrintable(QString::number(kept[1])));
        QCOMPARE(kept[0], std::min(kept[1], rig.player.trackDurations()[0]));

        rig.server->played.clear();
        rig.player.play();
        QCOMPARE(rig.server->playbacks, 2);
        QCOMPARE(rig.player.trackPositions(), kept);
        rig.playOut(0.25);
        QVERIFY(rig.player.trackPositions()[1] > kept[1]);
        QVERIFY(toneLevel(rig.server->played, 2, 0, toneRate, 3000) > 0.05);
    }

    void lostOutputStopsPlayingWhereItWas() {
        Rig rig;
        rig.player.load(rig.meeting());
        rig.player.play(1.0);
        rig.playOut(0.5);
        rig.server->failPlayback();
        rig.clock.advance(RecordingPlayer::tickInterval);
        QVERIFY(!rig.player.isPlaying());
        QVERIFY(!rig.server->playbackAlive);
        QVERIFY(rig.player.failed());
        const double at = rig.player.trackPositions()[1];
        QVERIFY(at > 1.0 && at <= 1.5);
        // Playing again works once the output is back, and clears the failure.
        rig.player.play();
        QCOMPARE(rig.player.trackPositions()[1], at);
        QVERIFY(rig.player.isPlaying());
        QVERIFY(!rig.player.failed());
    }

    void refusedOutputDoesNotPlay() {
        Rig rig;
        rig.player.load(rig.meeting());
        rig.player.play(0.0);
        rig.server->refusePlayback = true;
        rig.player.play(1.0);
        QVERIFY(!rig.player.isPlaying());
        QVERIFY(!rig.server->playbackAlive);
        QVERIFY(rig.player.failed());
        rig.clock.advance(RecordingPlayer::tickInterval);
        QCOMPARE(rig.clock.pendingSleeps(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRecordingPlayer)
#include "tst_recordingplayer.moc"
