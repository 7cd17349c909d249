// The focused field as another process reads it through the accessibility bus: the field of this
// test, read by atspi_probe while this process answers on its event loop.

#include "fakes/AccessibleTestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestAtspiFocusedText : public QObject {
    Q_OBJECT

    QLineEdit* m_field = nullptr;

private slots:
    void initTestCase() {
        m_field = new QLineEdit;
        m_field->setWindowTitle(u"Field"_qs);
        m_field->resize(300, 30);
        m_field->show();
        m_field->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_field));
        m_field->setFocus();
        QTRY_VERIFY(m_field->hasFocus());
    }

    void cleanupTestCase() { delete m_field; }

    void readsTheFocusedField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("busReachable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("caret inside") << u"hello world"_qs << 5 << true << u"hello world|5"_qs;
        QTest::newRow("after an emoji") << u"ok 👍 fine"_qs << 5 << true << u"ok 👍 fine|5"_qs;
        // A desktop whose accessibility bus is gone: nothing is read, and the reader does not bring
        // the program down with it (the library aborts when asked to use a bus it could not reach).
        QTest::newRow("bus unreachable") << u"hello world"_qs << 5 << false << u"none"_qs;
    }
    void readsTheFocusedField() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, busReachable);
        QFETCH(QString, expected);
        m_field->setText(text);
        m_field->setCursorPosition(caret);

        QTemporaryDir dir;
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!busReachable)
            env.insert(u"AT_SPI_BUS_ADDRESS"_qs, u"unix:path="_qs + dir.filePath(u"no-bus"_qs));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(TALVO_BINARY_DIR "/bin/atspi_probe"),
                    {QString::number(QCoreApplication::applicationPid())});
        QVERIFY(probe.waitForStarted());
        // This process must keep answering the probe's questions meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 30000);
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), expected);
    }
};

TALVO_ACCESSIBLE_TEST_MAIN(TestAtspiFocusedText)

#include "tst_atspifocusedtext.moc"
