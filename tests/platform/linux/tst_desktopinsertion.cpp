// The desktop's side of pasting on a real X server with a window manager: the clipboard keeps every
// type across a snapshot and restore, and activation brings another process's window to the front.

#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11ActiveWindowWatcher.h"
#include "platform/linux/X11DesktopInput.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QWidget>

using namespace talvo;

class DesktopInsertionTest : public QObject {
    Q_OBJECT

private slots:
    void snapshotAndRestoreKeepEveryType() {
        QtPasteboard pasteboard;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The clipboard takes ownership of the QMimeData, so the test does not delete it.
        auto* data = new QMimeData;
        data->setData("image/png", png);
        data->setText("caption");
        QApplication::clipboard()->setMimeData(data);
        QTRY_COMPARE(pasteboard.items().size(), 1);

        const QList<PasteboardItem> snapshot = pasteboard.items();
        // Both formats belong to the one item, each under its type as raw bytes, so the caption
        // comes back as a QByteArray.
        QCOMPARE(snapshot.first().value("image/png"), png);
        QCOMPARE(snapshot.first().value("text/plain"), QByteArray("caption"));

        const qint64 before = pasteboard.changeCount();
        pasteboard.clear();
        // The marker type has no bytes; its presence is the message, which is why hasFormat is
        // asked below and not data.
        pasteboard.write({{{"text/plain", "pasted"}, {"org.nspasteboard.TransientType", {}}}});
        QVERIFY(pasteboard.changeCount() > before);
        QCOMPARE(QApplication::clipboard()->text(), QString("pasted"));
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat("org.nspasteboard.TransientType"));

        pasteboard.clear();
        pasteboard.write(snapshot);
        QCOMPARE(QApplication::clipboard()->text(), QString("caption"));
        // The PNG has to match byte for byte: passing through a decoded image could encode it
        // differently.
        QCOMPARE(QApplication::clipboard()->mimeData()->data("image/png"), png);
    }

    void emptiedClipboardHasNoItems() {
        QtPasteboard pasteboard;
        QApplication::clipboard()->setText("something");
        pasteboard.clear();
        QVERIFY(pasteboard.items().isEmpty());
    }

    void activationBringsAnotherProcessToFront() {
        QProcess other;
        // The other process is this same program; main() sees --window and shows a window instead
        // of running the tests.
        other.start(QCoreApplication::applicationFilePath(), {"--window"});
        QVERIFY(other.waitForStarted());
        X11ActiveWindowWatcher watcher;
        // frontmost() can be empty, hence the check before its pid is read.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.frontmost() && watcher.frontmost()->pid == other.processId(), 10000);

        // Takes the front first, so that the activation below has something to change; with the
        // other window still in front it would pass without doing anything.
        QWidget mine;
        mine.resize(200, 100);
        mine.show();
        mine.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mine));
        QTRY_COMPARE(watcher.frontmost()->pid, QCoreApplication::applicationPid());

        X11DesktopInput input;
        QVERIFY(input.activate(RunningApplication{other.processId(), "other", std::nullopt}));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.frontmost()->pid, other.processId(), 2000);
        // A process that has no window to raise has to be refused, not reported as activated.
        QVERIFY(!input.activate(RunningApplication{999999, "gone", std::nullopt}));
        other.kill();
        other.waitForFinished();
    }

    void displayOffersInput() { QVERIFY(X11DesktopInput::displaySupportsInput()); }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // Has to come before the tests: a child that ran them would start a child of its own. It stays
    // in its event loop until the parent kills it.
    if (app.arguments().contains("--window")) {
        // The other process of the activation test: one plain window.
        QWidget window;
        window.resize(200, 100);
        window.show();
        return QApplication::exec();
    }
    DesktopInsertionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopinsertion.moc"
