// Dictation on a Wayland test desktop from end to end: the real program (its windows through XWayland),
// a focused text field in a native Wayland window of this test, dictation started and stopped through
// the program's own entry point (no test desktop here has a way to watch the trigger key), and speech
// played into the default microphone. The text must reach the field, the clipboard must be what it
// was, and the panels must float above the field without taking its focus.

// GLib headers use "signals" as a field name, which Qt defines as a keyword: include them first.
#include <atspi/atspi.h>

#include "fakes/PortalConsent.h"
#include "fakes/TalvoProgram.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>

#include <cstdio>

using namespace talvo;
using test::Panel;
using test::panelShown;
using test::runProgram;

namespace {

bool onGnome() {
    return qgetenv("XDG_CURRENT_DESKTOP") == "GNOME";
}

} // namespace

class WaylandDictation : public QObject {
    Q_OBJECT

    test::TalvoProgram m_talvo;
    QString m_speech;
    QProcess m_clipboardOwner;
    QLineEdit* m_field = nullptr;
    Display* m_display = nullptr;

    qint64 talvoPid() const { return m_talvo.process.processId(); }
    void intent(const QString& method) {
        const QString error = m_talvo.intent(method);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // What another program of the session finds on the clipboard: sway's data control, or on GNOME an
    // X11 program, whose clipboard mutter shares with the Wayland windows.
    QString clipboard() {
        if (onGnome())
            return QString::fromUtf8(
                runProgram(QCoreApplication::applicationFilePath(), {"--print-clipboard"}));
        return QString::fromUtf8(runProgram("wl-paste", {"--no-newline"}));
    }
    void copy(const QString& text) {
        if (onGnome()) {
            m_clipboardOwner.kill();
            m_clipboardOwner.waitForFinished();
            m_clipboardOwner.start(QCoreApplication::applicationFilePath(), {"--own-clipboard", text});
            QVERIFY(m_clipboardOwner.waitForReadyRead(10000));
        } else {
            runProgram("wl-copy", {text});
        }
        QTRY_COMPARE_WITH_TIMEOUT(clipboard(), text, 5000);
    }

    void focusField() {
        m_field->setText("world");
        m_field->setCursorPosition(5);
        QTRY_VERIFY_WITH_TIMEOUT(m_field->window()->isActiveWindow() && m_field->hasFocus(), 10000);
    }

private slots:
    void initTestCase() {
        m_display = XOpenDisplay(nullptr);
        QVERIFY2(m_display, "no XWayland");
        m_speech = test::makeSpeech(m_talvo.home);
        QVERIFY(QFile::exists(m_speech));
        // The user allowed Talvo to type before: on GNOME the desktop asks again at start, once.
        QVERIFY(m_talvo.start({{"playSounds", false}, {"onboarded", true}, {"remoteKeyboardAllowed", true}},
                              "Wayland Field"));
        if (onGnome())
            QVERIFY2(test::allowRemoteDesktop(test::scaledMs(30000), [](int ms) { QTest::qWait(ms); }),
                     "the desktop never asked whether Talvo may type");
        QTest::qWait(test::scaledMs(1000));

        // The field's window comes last, so the desktop gives it the focus.
        auto* window = new QWidget;
        m_field = new QLineEdit(window);
        m_field->setGeometry(10, 10, 400, 30);
        window->resize(420, 50);
        window->setWindowTitle("Wayland field");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        focusField();
    }

    void cleanupTestCase() {
        m_talvo.stop();
        m_clipboardOwner.kill();
        m_clipboardOwner.waitForFinished();
        delete m_field->window();
        XCloseDisplay(m_display);
    }

    void dictationReachesTheWaylandField() {
        focusField();
        copy("what the user had copied");
        const int before = int(m_talvo.dictations().size());
        intent("ToggleDictation");
        // The panel shows once the microphone is open; the field keeps the focus meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(m_display, talvoPid(), Panel::unmanaged), test::scaledMs(30000));
        QVERIFY(m_field->window()->isActiveWindow());
        test::speak(m_speech);
        QTest::qWait(test::scaledMs(300));
        QElapsedTimer sinceStop;
        intent("ToggleDictation");
        sinceStop.start();
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_field->text() != "world",
            qPrintable(QStringLiteral("nothing pasted; history %1 entries, clipboard \"%2\"")
                           .arg(m_talvo.dictations().size())
                           .arg(clipboard())),
            test::scaledMs(20000));
        qInfo("dictation stop to text in the field: %lld ms", sinceStop.elapsed());
        QTRY_COMPARE_WITH_TIMEOUT(m_talvo.dictations().size(), before + 1, 5000);
        const QJsonObject entry = m_talvo.dictations().first().toObject();
        const QString text = entry.value("text").toString();
        QVERIFY(!text.isEmpty());
        QCOMPARE(m_field->text(), "world " + text);
        // The front application came from the accessibility bus, by this program's desktop file.
        QCOMPARE(entry.value("appName").toString(), QString("Wayland Field"));
        QCOMPARE(entry.value("bundleID").toString(), QString("tst_wayland_e2e"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard(), QString("what the user had copied"), 3000);
        QVERIFY(m_field->window()->isActiveWindow());
    }

    void miniRecorderFloatsWithoutTakingTheFocus() {
        focusField();
        // GNOME keeps the bar above the others; sway would focus it and put it where it likes, so there it
        // keeps out of the window manager's hands.
        const Panel bar = onGnome() ? Panel::keptAbove : Panel::unmanaged;
        intent("StartVoiceNote");
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(m_display, talvoPid(), bar), test::scaledMs(20000));
        QTest::qWait(300);
        QVERIFY(m_field->window()->isActiveWindow());
        // Typing still goes to the field.
        QVERIFY(m_field->hasFocus());
        intent("StopRecording");
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(m_display, talvoPid(), bar), test::scaledMs(20000));
    }
};

int main(int argc, char** argv) {
    // Helpers for GNOME's clipboard, which only an X11 program of the session can set or read unfocused.
    if (argc == 3 && qstrcmp(argv[1], "--own-clipboard") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        QApplication::clipboard()->setText(QString::fromUtf8(argv[2]));
        std::puts("owned");
        std::fflush(stdout);
        return app.exec();
    }
    if (argc == 2 && qstrcmp(argv[1], "--print-clipboard") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        std::fputs(QApplication::clipboard()->text().toUtf8().constData(), stdout);
        return 0;
    }
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication app(argc, argv);
    WaylandDictation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland_e2e.moc"
