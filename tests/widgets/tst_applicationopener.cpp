// The widgets' way to the application: a running Talvo gets the link on the session bus; without one,
// `talvo` is started with it; with neither the button reports that nothing opened. A bus of the test's
// own, and a stand-in `talvo` that writes down its arguments.

#include "app/launch/SingleInstance.h"
#include "fakes/PrivateBus.h"
#include "widgets/ApplicationOpener.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

namespace {

const QString appId = QStringLiteral("app.talvo.OpenerTest");

/// A `talvo` in `dir` that writes its arguments, one a line, to "arguments" beside it.
QString standInLauncher(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("talvo"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.part\"\n"
                 "mv \"$(dirname \"$0\")/arguments.part\" \"$(dirname \"$0\")/arguments\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class ApplicationOpenerTest : public QObject {
    Q_OBJECT

private slots:
    void aRunningTalvoGetsTheLink() {
        PrivateBus bus;
        QVERIFY(bus.isUp());
        SingleInstance running(bus.connection(), appId);
        QCOMPARE(running.claim(), SingleInstance::Claim::first);
        QList<LaunchRequest> received;
        running.setHandler([&](const LaunchRequest& request) { received << request; });
        QTemporaryDir dir;
        const ApplicationOpener opener(bus.connection(), appId, standInLauncher(dir));

        QVERIFY(opener.open(QUrl(QStringLiteral("talvo://note"))));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0].kind, LaunchRequest::Kind::open);
        QCOMPARE(received[0].uris, QStringList{QStringLiteral("talvo://note")});
        // The running one answered: nothing was started.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("arguments"))));
    }

    void withoutOneTalvoIsStartedWithTheLink() {
        PrivateBus bus;
        QVERIFY(bus.isUp());
        QTemporaryDir dir;
        const ApplicationOpener opener(bus.connection(), appId, standInLauncher(dir));
        QVERIFY(opener.open(QUrl(QStringLiteral("talvo://meeting"))));
        QTRY_COMPARE(readAll(dir.filePath(QStringLiteral("arguments"))), QStringLiteral("talvo://meeting\n"));
    }

    // Neither a running Talvo nor a program to start: the widget is told, and shows its notice.
    void withNeitherNothingOpens_data() {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("no launcher") << true;
        QTest::newRow("no launcher and no bus") << false;
    }
    void withNeitherNothingOpens() {
        QFETCH(bool, withBus);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        QTemporaryDir dir;
        const ApplicationOpener opener(withBus ? bus.connection() : QDBusConnection(QString()), appId,
                                       dir.filePath(QStringLiteral("talvo")));
        QVERIFY(!opener.open(QUrl(QStringLiteral("talvo://stop"))));
    }
};

QTEST_GUILESS_MAIN(ApplicationOpenerTest)
#include "tst_applicationopener.moc"
