// "Play from here" on a two-track meeting, heard on the test environment's sound server through the
// monitor of its output: the sound of the segment starts within 0.3 s of the click, from the segment's
// start, with both tracks.

#include "audio/AudioTestSupport.h"
#include "model/Library.h"
#include "model/TimerClock.h"
#include "platform/linux/PulseSoundServer.h"
#include "recordings/PlaybackTracks.h"
#include "recordings/RecordingPlayer.h"
#include "ui/recordings/RecordingPaperModel.h"
#include "ui/recordings/TranscriptModel.h"
#include "fakes/ManualClock.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstring>

using namespace talvo;
using namespace talvo::test;

namespace {

constexpr double rate = 48000;
constexpr double segmentStart = 10;
constexpr double clickAfter = 0.5;

// Both tracks are silent until the segment starts: the microphone then plays 1 kHz in the left channel,
// the call 3 kHz in the right, with a click half a second in.
const std::vector<ToneTrack> tracks{
    {"mic.m4a", 48000, 2, 20.0, 1000, {true, false}, -1, segmentStart},
    {"system.m4a", 48000, 2, 20.0, 3000, {false, true}, segmentStart + clickAfter, segmentStart},
};

// The first frame from `from` on whose 10 ms have sound.
std::size_t onset(const std::vector<float>& stereo, std::size_t from) {
    constexpr std::size_t window = 480;
    for (std::size_t at = from; (at + window) * 2 <= stereo.size(); at += window / 4)
        if (rms(stereo, at * 2, (at + window) * 2) > 0.01)
            return at;
    return SIZE_MAX;
}

// The strongest click in the right channel once the 3 kHz tone is cancelled.
std::size_t clickFrame(const std::vector<float>& stereo) {
    const double k = 2 * std::cos(2 * std::numbers::pi * 3000 / rate);
    std::size_t best = 0;
    double strongest = 0;
    for (std::size_t i = 2; i < stereo.size() / 2; ++i) {
        const double residue = stereo[2 * i + 1] - k * stereo[2 * (i - 1) + 1] + stereo[2 * (i - 2) + 1];
        if (std::abs(residue) > strongest) {
            strongest = std::abs(residue);
            best = i;
        }
    }
    return best;
}

} // namespace

class TestRecordingPaperSound : public QObject {
    Q_OBJECT

private slots:
    void playFromHereStartsAtTheSegment() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/test-env)");
        LibraryFixture fx;
        std::unique_ptr<Library> library = fx.open();
        Recording meeting = toneRecording(fx, tracks, {"mic.m4a", "system.m4a"});
        meeting.kind = RecordingKind::meeting;
        meeting.date = QDateTime::currentDateTimeUtc();
        meeting.duration = 20;
        meeting.status = Recording::Status::ready;
        meeting.segments = {{QUuid::createUuid(), 2, 9, u"You"_qs, u"Before."_qs},
                            {QUuid::createUuid(), segmentStart, 14, u"Them"_qs, u"From here."_qs}};
        library->upsertRecording(meeting);

        ManualClock clock(QDateTime::currentDateTimeUtc());
        TimerClock timers;
        RecordingPaperModel::Services services;
        services.library = library.get();
        services.clock = &clock;
        services.soundServer = std::make_shared<PulseSoundServer>();
        services.timers = &timers;
        services.enqueue = [](const QUuid&) {};
        services.requestDelete = [](const QUuid&) {};
        RecordingPaperModel paper(services);
        paper.setRecordingId(meeting.id);
        paper.appear();
        QCOMPARE(paper.player().trackCount(), 2);

        const QString heardPath = fx.dir.filePath(u"heard.raw"_qs);
        QProcess monitor;
        monitor.setStandardOutputFile(heardPath);
        monitor.start(u"parec"_qs, {u"--latency-msec=20"_qs, u"-d"_qs, u"speakers.monitor"_qs, u"--raw"_qs,
                                    u"--format=float32le"_qs, u"--rate=48000"_qs, u"--channels=2"_qs});
        QVERIFY(monitor.waitForStarted(5000));
        QTest::qWait(400);
        // What the monitor had recorded when the button was pressed.
        const auto pressedAt = std::size_t(QFileInfo(heardPath).size() / qint64(2 * sizeof(float)));
        paper.playFrom(paper.transcript()->data(paper.transcript()->index(1), TranscriptModel::StartRole).toDouble());
        QVERIFY(paper.player().isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(paper.player().currentTime() > segmentStart + 1.0, 10000);
        QVERIFY(paper.transcript()->data(paper.transcript()->index(1), TranscriptModel::PlayingRole).toBool());
        paper.disappear();
        monitor.terminate();
        monitor.waitForFinished(5000);

        QFile file(heardPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::vector<float> heard(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(heard.data(), bytes.constData(), heard.size() * sizeof(float));

        const std::size_t start = onset(heard, pressedAt);
        QVERIFY2(start != SIZE_MAX, "nothing was heard");
        const double delay = double(start) / rate - double(pressedAt) / rate;
        QVERIFY2(delay <= 0.3, qPrintable(u"sound came %1 s after the press"_qs.arg(delay)));
        // Both tracks sound, from the segment's start: the click comes half a second in.
        const std::size_t quarter = std::size_t(0.25 * rate);
        QVERIFY(toneLevel(heard, 2, 0, rate, 1000, start, start + quarter) > 0.02);
        QVERIFY(toneLevel(heard, 2, 1, rate, 3000, start, start + quarter) > 0.02);
        const double clickIn = (double(clickFrame(heard)) - double(start)) / rate;
        QVERIFY2(std::abs(clickIn - clickAfter) <= 0.05, qPrintable(u"the click came %1 s in"_qs.arg(clickIn)));
    }
};

QTEST_GUILESS_MAIN(TestRecordingPaperSound)
#include "tst_recordingpaper_sound.moc"
