// Starts the real program on private folders and stops it the way a desktop session does.

#include "fakes/PrivateBus.h"
#include "fakes/Slowdown.h"
#include "model/RecordJson.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace talvo;

namespace {

/// The program started with no arguments on data and settings folders of the test's own, and on a bus
/// of its own: another test's Talvo on the shared bus would take the launch over.
struct Launch {
    // Declared before the process so that it goes last: QProcess kills a program still running
    // when it is destroyed, and the bus stays up until then.
    PrivateBus bus;
    QProcess talvo;

    bool start(const QString& data, const QString& config) {
        if (!bus.isUp())
            return false;
        // The bus supplies the base environment; the folders and the platform are then set on top
        // of it.
        QProcessEnvironment env = bus.environment();
        env.insert(u"XDG_DATA_HOME"_qs, data);
        env.insert(u"XDG_CONFIG_HOME"_qs, config);
        // Draws to memory, so the program needs no display.
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        talvo.setProcessEnvironment(env);
        talvo.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), {});
        // True means just that the process exists, not that it is ready. Callers wait for a file
        // the program writes before going on.
        return talvo.waitForStarted();
    }
};

} // namespace

class TestTalvo : public QObject {
    Q_OBJECT
private slots:
    void startsMigratesAndQuitsOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void startsMigratesAndQuitsOnSignal() {
        QFETCH(int, signal);
        QTemporaryDir home;
        const QString data = home.path() + u"/data"_qs;
        const QString config = home.path() + u"/config"_qs;
        // Data and settings are laid out under the former folder name, which the program must move
        // to the new one at launch.
        QDir().mkpath(data + u"/Orvik"_qs);
        // Its text has two words, the total looked for in the widget statistics.
        Dictation d{QUuid::createUuid(),
                    QDateTime::currentDateTimeUtc(),
                    u"hello there"_qs,
                    u"hello there"_qs,
                    {},
                    {},
                    1,
                    {}};
        QFile list(data + u"/Orvik/dictations.json"_qs);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(recordjson::encode(QList<Dictation>{d}));
        // Closing flushes the list to disk before the program reads it.
        list.close();
        QDir().mkpath(config + u"/Orvik"_qs);
        // An explicit value in the old settings file, looked for under the new name after the
        // program has quit.
        UserDefaults(config + u"/Orvik/Orvik.json"_qs).setValue(u"playSounds"_qs, false);

        Launch launch;
        QVERIFY(launch.start(data, config));
        QProcess& talvo = launch.talvo;

        // The first widget refresh shows that settings, library and refresh are all up.
        const QString stats = data + u"/K7W2Q9XN5B.talvo.shared/widget-stats.json"_qs;
        // Also keeps the signal from coming too early: until a program installs its own handler,
        // SIGTERM and SIGINT end it on the spot, which would not count as a normal exit.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stats), test::scaledMs(10000));
        QFile statsFile(stats);
        QVERIFY(statsFile.open(QIODevice::ReadOnly));
        // Two words from "hello there", so the old dictation has reached the library; an empty
        // library would not give this total.
        QVERIFY(statsFile.readAll().contains("\"totalWords\":2"));

        ::kill(pid_t(talvo.processId()), signal);
        QVERIFY(talvo.waitForFinished(test::scaledMs(10000)));
        // A process ended by the signal itself would be reported as CrashExit. NormalExit with
        // code 0 means the program caught the signal and shut down by its own path.
        QCOMPARE(talvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(talvo.exitCode(), 0);

        // The old data folder must be gone, so it is moved rather than copied.
        QVERIFY(!QFile::exists(data + u"/Orvik"_qs));
        QVERIFY(QFile::exists(data + u"/Talvo/dictations.json"_qs));
        // Read after the program has exited, so its last writes are in the file. The file is
        // renamed along with its folder, from Orvik.json to Talvo.json.
        UserDefaults settings(config + u"/Talvo/Talvo.json"_qs);
        QCOMPARE(settings.storedValue(u"playSounds"_qs), QVariant(false));
        QCOMPARE(settings.storedValue(u"migratedFromOrvik"_qs), QVariant(true));
    }

    void damagedSettingsAreKeptAsideWithOneLineOnStandardError() {
        QTemporaryDir home;
        const QString data = home.path() + u"/data"_qs;
        const QString config = home.path() + u"/config"_qs;
        // The settings go straight into the current folder, and no old one exists, so migration
        // plays no part here.
        QDir().mkpath(config + u"/Talvo"_qs);
        // A hand edit with a typo: the trailing comma.
        const QByteArray damaged = "{\n    \"localModelEndpoint\": \"http://127.0.0.1:11434\",\n}\n";
        QFile settings(config + u"/Talvo/Talvo.json"_qs);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(damaged);
        settings.close();

        Launch launch;
        QVERIFY(launch.start(data, config));
        QProcess& talvo = launch.talvo;
        // Waiting for the same file shows that the launch carries on to the widget refresh despite
        // the unreadable settings.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data + u"/K7W2Q9XN5B.talvo.shared/widget-stats.json"_qs),
                                 test::scaledMs(10000));
        ::kill(pid_t(talvo.processId()), SIGTERM);
        QVERIFY(talvo.waitForFinished(test::scaledMs(10000)));

        // The suffix varies, so the copy is found by pattern; exactly one may exist.
        const QStringList kept =
            QDir(config + u"/Talvo"_qs).entryList({u"Talvo.json.damaged-*"_qs}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QFile keptFile(config + u"/Talvo/"_qs + kept[0]);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        // Byte for byte the same, so the user can correct the typo and lose nothing.
        QCOMPARE(keptFile.readAll(), damaged);

        // Read after the exit, when all the output is in. Other lines are allowed; just those
        // naming the settings file are counted.
        const QList<QByteArray> lines = talvo.readAllStandardError().split('\n');
        QList<QByteArray> aboutSettings;
        for (const QByteArray& line : lines) {
            if (line.contains("Talvo.json"))
                aboutSettings << line;
        }
        QCOMPARE(aboutSettings.size(), 1);
        // The line must give the kept copy's own name, so the user can find it. On failure the
        // line itself is printed.
        QVERIFY2(aboutSettings[0].contains(kept[0].toUtf8()), aboutSettings[0].constData());
    }
};

// No windows are made in the test process itself, so it needs no GUI application; the program runs
// as a separate process.
QTEST_GUILESS_MAIN(TestTalvo)
#include "tst_talvo.moc"
