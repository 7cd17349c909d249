// The real program on the test desktop, ended as the desktop ends it while the first-run sheet or a page
// shows: the window's QML goes before the objects it shows, so the quit prints nothing.

#include "fakes/PrivateBus.h"
#include "fakes/Slowdown.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace talvo;

namespace {

const QString program = QStringLiteral(TALVO_BINARY_DIR "/bin/talvo");

/// What the program wrote to standard error, less the renderer's report that the test asked for.
QStringList warnings(const QByteArray& err) {
    QStringList lines;
    for (const QByteArray& line : err.split('\n')) {
        if (!line.trimmed().isEmpty() && !line.startsWith("qt.scenegraph") && !line.startsWith("qt.rhi"))
            lines << QString::fromUtf8(line);
    }
    return lines;
}

} // namespace

class TestQuit : public QObject {
    Q_OBJECT

private slots:
    void quitPrintsNothing_data() {
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<QString>("action");
        QTest::newRow("first-run sheet") << false << QString();
        QTest::newRow("overview") << true << QString();
        for (const char* section : {"history", "meetings", "notes", "files", "ask", "vocabulary"})
            QTest::newRow(section) << true << u"show-"_qs + QLatin1String(section);
    }
    void quitPrintsNothing() {
        QFETCH(bool, onboarded);
        QFETCH(QString, action);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        QTemporaryDir home;
        QProcessEnvironment env = bus.environment();
        env.insert(u"XDG_DATA_HOME"_qs, home.path() + u"/data"_qs);
        env.insert(u"XDG_CONFIG_HOME"_qs, home.path() + u"/config"_qs);
        // The renderer says when the window is made: its QML is complete before the next event.
        env.insert(u"QSG_INFO"_qs, u"1"_qs);
        QDir().mkpath(home.path() + u"/config/Talvo"_qs);
        UserDefaults(home.path() + u"/config/Talvo/Talvo.json"_qs).setValue(u"onboarded"_qs, onboarded);

        QProcess talvo;
        talvo.setProcessEnvironment(env);
        talvo.start(program, {});
        QVERIFY(talvo.waitForStarted());
        QByteArray err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += talvo.readAllStandardError();
                return err.contains("qt.scenegraph");
            },
            test::scaledMs(30000)));
        if (!action.isEmpty()) {
            // A later launch hands the section over; it ends once the first Talvo has shown it.
            QProcess later;
            later.setProcessEnvironment(env);
            later.start(program, {u"--action"_qs, action});
            QVERIFY(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, test::scaledMs(30000)));
            QCOMPARE(later.exitCode(), 0);
        }
        // Let the window draw and its animations start, as a user's would before the quit.
        QTest::qWait(300);

        ::kill(pid_t(talvo.processId()), SIGTERM);
        QVERIFY(talvo.waitForFinished(test::scaledMs(30000)));
        QCOMPARE(talvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(talvo.exitCode(), 0);
        err += talvo.readAllStandardError();
        QCOMPARE(warnings(err).join(u"\n"_qs), QString());
    }
};

QTEST_GUILESS_MAIN(TestQuit)
#include "tst_quit.moc"
