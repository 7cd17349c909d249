// A meeting recorded by the real program, ended 2 s in by the kill of its process or by a termination
// request: what stays on disk, and what the next start makes of it.

#include "audio/AudioTestSupport.h"
#include "recordings/TalvoProcess.h"

#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using namespace talvo::test;

namespace {

// The whole file decodes without an error, and holds at least `seconds` of audio.
void checkDecodes(const QString& path, double seconds) {
    bool ok = false;
    const QByteArray errors =
        run(u"ffmpeg"_qs, {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, &ok);
    QVERIFY2(ok, qPrintable(path + u' ' + QString::fromLocal8Bit(errors)));
    const double length = audioDuration(path);
    QVERIFY2(length >= seconds, qPrintable(path + u' ' + QString::number(length)));
}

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
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = talvo.recordingFolder()).isEmpty(), 20000);
        QCOMPARE(storedRecord(folder)[u"status"].toString(), u"recording"_qs);
        QTest::qWait(2000);
        QVERIFY(talvo.end(signal));

        // Both files decode to the end, cut off or not.
        QCOMPARE(storedRecord(folder)[u"audioFiles"].toVariant().toStringList(),
                 (QStringList{u"mic.m4a"_qs, u"system.m4a"_qs}));
        // At least the first fragment of about a second, less the encoder's lead-in the reader leaves out.
        checkDecodes(folder + u"/mic.m4a"_qs, 0.9);
        checkDecodes(folder + u"/system.m4a"_qs, 0.9);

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

        // Killed: the record still says recording until the next start settles it.
        QCOMPARE(storedRecord(folder)[u"status"].toString(), u"recording"_qs);
        TalvoProcess next(home.path());
        QVERIFY(next.bus.isUp());
        QVERIFY(next.start({}));
        // Settled, then handed to the processing queue, which may already have finished with it.
        QTRY_VERIFY_WITH_TIMEOUT(storedRecord(folder)[u"status"].toString() != u"recording"_qs, 20000);
        const double length = storedRecord(folder)[u"duration"].toDouble();
        QVERIFY2(length >= 1.0 && length < 10, qPrintable(QString::number(length)));
        QVERIFY(next.end(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestRecorderCrash)
#include "tst_recorder_crash.moc"
