// Starts the real program on private folders and stops it the way a desktop session does.

#include "fakes/PrivateBus.h"
#include "model/RecordJson.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace talvo;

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
        QDir().mkpath(data + u"/Orvik"_qs);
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
        list.close();
        QDir().mkpath(config + u"/Orvik"_qs);
        UserDefaults(config + u"/Orvik/Orvik.json"_qs).setValue(u"playSounds"_qs, false);

        // A bus of its own: another test's Talvo on the shared bus would take this launch over.
        PrivateBus bus;
        QVERIFY(bus.isUp());
        QProcess talvo;
        QProcessEnvironment env = bus.environment();
        env.insert(u"XDG_DATA_HOME"_qs, data);
        env.insert(u"XDG_CONFIG_HOME"_qs, config);
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        talvo.setProcessEnvironment(env);
        talvo.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), {});
        QVERIFY(talvo.waitForStarted());

        // The first widget refresh shows that settings, library and refresh are all up.
        const QString stats = data + u"/K7W2Q9XN5B.talvo.shared/widget-stats.json"_qs;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stats), 10000);
        QFile statsFile(stats);
        QVERIFY(statsFile.open(QIODevice::ReadOnly));
        QVERIFY(statsFile.readAll().contains("\"totalWords\":2"));

        ::kill(pid_t(talvo.processId()), signal);
        QVERIFY(talvo.waitForFinished(10000));
        QCOMPARE(talvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(talvo.exitCode(), 0);

        QVERIFY(!QFile::exists(data + u"/Orvik"_qs));
        QVERIFY(QFile::exists(data + u"/Talvo/dictations.json"_qs));
        UserDefaults settings(config + u"/Talvo/Talvo.json"_qs);
        QCOMPARE(settings.storedValue(u"playSounds"_qs), QVariant(false));
        QCOMPARE(settings.storedValue(u"migratedFromOrvik"_qs), QVariant(true));
    }
};

QTEST_GUILESS_MAIN(TestTalvo)
#include "tst_talvo.moc"
