// Dictation from end to end on the test desktop: the real program, a focused text field in a window of
// this test, the trigger key typed through XTest and speech played into the default microphone.

#include "fakes/AccessibleTestMain.h"
#include "fakes/Slowdown.h"
#include "platform/linux/XTestKeyboard.h"
#include "model/UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace talvo;

namespace {

QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return p.readAllStandardError();
}

// Whether process `pid` shows a window the window manager leaves alone: the program's heads-up panel,
// which it shows when a dictation starts listening, once the microphone is open.
bool panelShown(Display* display, qint64 pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || !attributes.override_redirect ||
            attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            shown = format == 32 && items == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
        }
    }
    if (children)
        XFree(children);
    return shown;
}

} // namespace

class DictationEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_speech;
    QProcess m_talvo;
    QLineEdit* m_field = nullptr;
    XTestKeyboard m_keys;
    Display* m_display = XOpenDisplay(nullptr);

    QString dictationsPath() const { return m_home.path() + "/data/Talvo/dictations.json"; }

    QJsonArray dictations() const {
        QFile file(dictationsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    void speak() {
        QProcess play;
        play.start("paplay", {"--latency-msec=20", "-d", "micfeed", m_speech});
        QVERIFY(play.waitForStarted());
        while (!play.waitForFinished(20))
            QCoreApplication::processEvents();
    }

    // Speaking starts when the program shows that it listens, as a user would: a busy program (one
    // drawing its window's first frame on a slow machine, say) starts the dictation only when it gets to
    // the key, and nothing said before that is recorded.
    void waitUntilListening() {
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(m_display, m_talvo.processId()), test::scaledMs(30000));
    }

    void prepareField() {
        // The panel is down between dictations, so seeing it later means the next one listens.
        QTRY_VERIFY(!panelShown(m_display, m_talvo.processId()));
        m_field->setText("world");
        m_field->setCursorPosition(5);
        m_field->activateWindow();
        m_field->setFocus();
        QTRY_VERIFY(m_field->hasFocus() && m_field->window()->isActiveWindow());
        QApplication::clipboard()->setText("what the user had copied");
        QTest::qWait(300);
    }

    // The field gains what the new history entry holds, with the blank smart spacing adds, and the
    // clipboard comes back.
    void checkDelivered(int entriesBefore) {
        QTRY_VERIFY_WITH_TIMEOUT(m_field->text() != "world", test::scaledMs(20000));
        QTRY_COMPARE_WITH_TIMEOUT(dictations().size(), entriesBefore + 1, 5000);
        const QJsonObject entry = dictations().first().toObject();
        const QString text = entry.value("text").toString();
        QVERIFY(!text.isEmpty());
        QCOMPARE(m_field->text(), "world " + text);
        const QString clip = m_home.path() + "/data/Talvo/Dictations/" + entry.value("audioFile").toString();
        QVERIFY2(QFile::exists(clip), qPrintable(clip));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), QString("what the user had copied"),
                                  3000);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_keys.isOpen());
        QVERIFY(m_display);
        const QString wav = m_home.filePath("speech22k.wav");
        m_speech = m_home.filePath("speech.wav");
        QVERIFY(run("espeak-ng", {"-v", "en-us", "-s", "150", "-w", wav, "hello world"}).isEmpty() ||
                QFile::exists(wav));
        run("sox", {"-D", wav, "-r", "16000", "-c", "1", "-b", "16", m_speech, "pad", "0.3", "0.3"});
        QVERIFY(QFile::exists(m_speech));

        QDir().mkpath(m_home.path() + "/config/Talvo");
        UserDefaults settings(m_home.path() + "/config/Talvo/Talvo.json");
        settings.setValue("trigger", QString("rightOption"));
        settings.setValue("playSounds", false);

        auto* window = new QWidget;
        m_field = new QLineEdit(window);
        m_field->setGeometry(10, 10, 400, 30);
        window->resize(420, 50);
        window->setWindowTitle("Dictation target");
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", m_home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "xcb");
        m_talvo.setProcessEnvironment(env);
        m_talvo.setProcessChannelMode(QProcess::ForwardedChannels);
        m_talvo.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), {});
        QVERIFY(m_talvo.waitForStarted());
        // Up once its first widget refresh is written (about a second; twenty on a machine as busy as a
        // parallel test run makes it); then give the microphone a moment.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(m_home.path() + "/data").entryList({"*.talvo.shared"}, QDir::Dirs).size() == 1 &&
                !QDir(m_home.path() + "/data/" +
                      QDir(m_home.path() + "/data").entryList({"*.talvo.shared"}, QDir::Dirs)[0])
                     .isEmpty(),
            test::scaledMs(60000));
        QTest::qWait(test::scaledMs(1000));
    }

    void cleanupTestCase() {
        m_talvo.terminate();
        m_talvo.waitForFinished(5000);
        delete m_field->window();
        XCloseDisplay(m_display);
    }

    void heldKey() {
        prepareField();
        const int before = int(dictations().size());
        QElapsedTimer sincePress;
        m_keys.key("Alt_R", true);
        sincePress.start();
        waitUntilListening();
        qInfo("press to listening: %lld ms", sincePress.elapsed());
        speak();
        QTest::qWait(test::scaledMs(300));
        QElapsedTimer sinceRelease;
        m_keys.key("Alt_R", false);
        sinceRelease.start();
        QTRY_VERIFY_WITH_TIMEOUT(m_field->text() != "world", test::scaledMs(20000));
        qInfo("release to text in the field: %lld ms", sinceRelease.elapsed());
        checkDelivered(before);
    }

    void handsFreeDoubleTap() {
        prepareField();
        const int before = int(dictations().size());
        m_keys.tap("Alt_R");
        QTest::qWait(100);
        m_keys.tap("Alt_R");
        waitUntilListening();
        speak();
        QTest::qWait(test::scaledMs(300));
        m_keys.tap("Alt_R");
        checkDelivered(before);
    }

    void escapeCancels() {
        prepareField();
        const int before = int(dictations().size());
        m_keys.key("Alt_R", true);
        waitUntilListening();
        speak();
        m_keys.tap("Escape");
        m_keys.key("Alt_R", false);
        QTest::qWait(test::scaledMs(2500));
        QCOMPARE(m_field->text(), QString("world"));
        QCOMPARE(int(dictations().size()), before);
        QCOMPARE(QApplication::clipboard()->text(), QString("what the user had copied"));
    }
};

TALVO_ACCESSIBLE_TEST_MAIN(DictationEndToEnd)

#include "tst_dictation_e2e.moc"
