// Showing a file in the desktop's file manager: a file manager on the session bus is asked to show the
// file selected; without one (or when it fails), the file's folder is opened instead.

#include "fakes/PrivateBus.h"
#include "platform/linux/DesktopFileManager.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QTest>

using namespace talvo;

namespace {

// What a file manager serves on the bus.
class FileManagerService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    bool fail = false;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        if (fail)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
        else
            shown << uris;
    }
};

} // namespace

class TestFileManager : public QObject {
    Q_OBJECT
private slots:
    void showsTheFileOrOpensItsFolder_data() {
        QTest::addColumn<QString>("service"); // "none", "answers", "fails"
        QTest::newRow("file manager on the bus") << "answers";
        QTest::newRow("no file manager") << "none";
        QTest::newRow("file manager fails") << "fails";
    }
    void showsTheFileOrOpensItsFolder() {
        QFETCH(QString, service);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        FileManagerService served;
        // The service has a connection of its own, as another process would.
        QDBusConnection serving = QDBusConnection::connectToBus(bus.address(), QStringLiteral("file-manager"));
        served.fail = service == u"fails";
        if (service != u"none") {
            QVERIFY(serving.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &served,
                                           QDBusConnection::ExportAllSlots));
            QVERIFY(serving.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        QList<QUrl> opened;
        DesktopFileManager manager(bus.connection(), [&opened](const QUrl& folder) { opened << folder; });
        const QString path = QStringLiteral("/tmp/Talvo test/Dictations/clip #1.m4a");
        manager.showItem(path);
        if (service == u"answers") {
            QTRY_COMPARE(served.shown, QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
            QTest::qWait(50);
            QVERIFY(opened.isEmpty());
        } else {
            QTRY_COMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/Talvo test/Dictations"))});
            QVERIFY(served.shown.isEmpty());
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    }
};

QTEST_GUILESS_MAIN(TestFileManager)

#include "tst_filemanager.moc"
