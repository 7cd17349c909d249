// A meeting recorded by the real program, ended 2 s in by the kill of its process or by a termination
// request: what stays on disk, and what the next start makes of it.

#include "audio/AudioTestSupport.h"
#include "recordings/TalvoProcess.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace talvo;
using namespace talvo::test;

namespace {

// A fragment holds about a second of audio, a little less after the encoder's lead-in the reader leaves
// out; a file with one whole fragment is at least this long.
constexpr double oneFragment = 0.9;

// The whole file decodes without an error, and holds at least `seconds` of audio.
void checkDecodes(const QString& path, double seconds) {
    bool ok = false;
    const QByteArray errors =
        run(u"ffmpeg"_qs, {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, &ok);
    QVERIFY2(ok, qPrintable(path + u' ' + QString::fromLocal8Bit(errors)));
    const double length = audioDuration(path);
    QVERIFY2(length >= seconds, qPrintable(path + u' ' + QString::number(length)));
}

// Start-up and the writes behind it take seconds on a busy machine; these bounds only stop a hung run.
constexpr int startTimeoutMs = 60000;

} // namespace

class TestRecorderCrash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/test-env)");
    }

    void meetingEndedByTheSystem_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("killed") << SIGKILL;
        QTest::newRow("asked to quit") << SIGTERM;
    }
    void meetingEndedByTheSystem() {
        QFETCH(int, signal);
        QTemporaryDir home;
        TalvoProcess talvo(home.path());
        QVERIFY(talvo.bus.isUp());
        QVERIFY(talvo.start({u"talvo://meeting"_qs}));
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = talvo.recordingFolder()).isEmpty(), startTimeoutMs);
        QCOMPARE(storedRecord(folder)[u"status"].toString(), u"recording"_qs);
        const QString mic = folder + u"/mic.m4a"_qs;
        const QString system = folder + u"/system.m4a"_qs;
        QTest::qWait(2000);
        // How much reached the disk in that time depends on how busy the machine is: the end comes
        // once each file holds at least its first fragment, so there is always something to keep.
        QTRY_VERIFY_WITH_TIMEOUT(audioDuration(mic) >= oneFragment && audioDuration(system) >= oneFragment,
                                 startTimeoutMs);
        QVERIFY(talvo.end(signal));

        // Both files decode to the end, cut off or not.
        QCOMPARE(storedRecord(folder)[u"audioFiles"].toVariant().toStringList(),
                 (QStringList{u"mic.m4a"_qs, u"system.m4a"_qs}));
        checkDecodes(mic, oneFragment);
        checkDecodes(system, oneFragment);

        if (signal == SIGTERM) {
            // The quit path stopped the recording and stored it before the program ended.
            QCOMPARE(talvo.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(talvo.process.exitCode(), 0);
            const QJsonObject stopped = storedRecord(folder);
            QCOMPARE(stopped[u"status"].toString(), u"transcribing"_qs);
            QVERIFY2(stopped[u"duration"].toDouble() >= 2.0,
                     qPrintable(QString::number(stopped[u"duration"].toDouble())));
            return;
        }

        // Killed: the record still says recording until the next start settles it, with the length of
        // what the files kept (the longer of the two), however many fragments that is.
        QCOMPARE(storedRecord(folder)[u"status"].toString(), u"recording"_qs);
        const double kept = std::max(audioDuration(mic), audioDuration(system));
        QVERIFY2(kept < 10, qPrintable(QString::number(kept)));
        TalvoProcess next(home.path());
        QVERIFY(next.bus.isUp());
        QVERIFY(next.start({}));
        // Settled, then handed to the processing queue, which may already have finished with it.
        QTRY_VERIFY_WITH_TIMEOUT(storedRecord(folder)[u"status"].toString() != u"recording"_qs, startTimeoutMs);
        const double length = storedRecord(folder)[u"duration"].toDouble();
        QVERIFY2(std::abs(length - kept) < 0.001,
                 qPrintable(QString::number(length) + u" for "_qs + QString::number(kept)));
        QVERIFY(next.end(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestRecorderCrash)
#include "tst_recorder_crash.moc"
