// A meeting recorded by the real program, ended 2 s in by the kill of its process or by a termination
// request: what stays on disk, and what the next start makes of it.

#include "audio/AudioTestSupport.h"
#include "fakes/PrivateBus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace talvo;
using namespace talvo::test;

namespace {

// The program on the folders under `home` and a private bus, so that no other Talvo takes its launch
// over.
struct Talvo {
    explicit Talvo(QString homeFolder) : home(std::move(homeFolder)) {}

    QString home;
    PrivateBus bus;
    QProcess process;

    QString data() const { return home + u"/data"_qs; }
    QString recordings() const { return data() + u"/Talvo/Recordings"_qs; }

    bool start(const QStringList& arguments) {
        QProcessEnvironment env = bus.environment();
        env.insert(u"XDG_DATA_HOME"_qs, data());
        env.insert(u"XDG_CONFIG_HOME"_qs, home + u"/config"_qs);
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), arguments);
        return process.waitForStarted();
    }
    bool end(int signal) {
        ::kill(pid_t(process.processId()), signal);
        return process.waitForFinished(20000);
    }

    /// The folder of the one recording, once its record is stored.
    QString recordingFolder() const {
        QDirIterator it(recordings(), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString folder = it.next();
            if (QFile::exists(folder + u"/recording.json"_qs))
                return folder;
        }
        return {};
    }
};

QJsonObject record(const QString& folder) {
    QFile file(folder + u"/recording.json"_qs);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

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
        Talvo talvo(home.path());
        QVERIFY(talvo.bus.isUp());
        QVERIFY(talvo.start({u"talvo://meeting"_qs}));
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = talvo.recordingFolder()).isEmpty(), 20000);
        QCOMPARE(record(folder)[u"status"].toString(), u"recording"_qs);
        QTest::qWait(2000);
        QVERIFY(talvo.end(signal));

        // Both files decode to the end, cut off or not.
        QCOMPARE(record(folder)[u"audioFiles"].toVariant().toStringList(),
                 (QStringList{u"mic.m4a"_qs, u"system.m4a"_qs}));
        checkDecodes(folder + u"/mic.m4a"_qs, 1.0);
        checkDecodes(folder + u"/system.m4a"_qs, 1.0);

        if (signal == SIGTERM) {
            // The quit path stopped the recording and stored it before the program ended.
            QCOMPARE(talvo.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(talvo.process.exitCode(), 0);
            const QJsonObject stopped = record(folder);
            QCOMPARE(stopped[u"status"].toString(), u"transcribing"_qs);
            QVERIFY2(stopped[u"duration"].toDouble() >= 2.0,
                     qPrintable(QString::number(stopped[u"duration"].toDouble())));
            return;
        }

        // Killed: the record still says recording until the next start settles it.
        QCOMPARE(record(folder)[u"status"].toString(), u"recording"_qs);
        Talvo next(home.path());
        QVERIFY(next.bus.isUp());
        QVERIFY(next.start({}));
        QTRY_COMPARE_WITH_TIMEOUT(record(folder)[u"status"].toString(), u"transcribing"_qs, 20000);
        const double length = record(folder)[u"duration"].toDouble();
        QVERIFY2(length >= 1.0 && length < 10, qPrintable(QString::number(length)));
        QVERIFY(next.end(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestRecorderCrash)
#include "tst_recorder_crash.moc"
