// The X11 keyboard tap and active-window watcher against the test X server: keys typed with XTest
// reach the trigger-key monitor as the right callbacks, and grabbed keys never reach a window.

#include "platform/linux/XTestKeyboard.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyMonitor.h"
#include "fakes/FakeDictationSession.h"
#include "fakes/ManualMonotonicClock.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/linux/X11ActiveWindowWatcher.h"
#include "platform/linux/X11KeyboardTap.h"
#include "platform/linux/LinuxKeyboardSettings.h"
#include "dictation/FnKeyTakeover.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>

using namespace talvo;

namespace {

class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

using Strokes = QList<QPair<QByteArray, bool>>; // keysym name, pressed

QPair<QByteArray, bool> down(const char* name) {
    return {name, true};
}
QPair<QByteArray, bool> up(const char* name) {
    return {name, false};
}

} // namespace

Q_DECLARE_METATYPE(TriggerKey)

class TestX11Keyboard : public QObject {
    Q_OBJECT

    XTestKeyboard m_keyboard;
    X11KeyboardTap m_tap;
    TriggerKey m_trigger = TriggerKey::fn;
    HotkeyMonitor m_monitor{&m_tap, [this] { return m_trigger; }};
    QStringList m_log;
    bool m_consume = true;

    // The marker key shows that every event typed before it has been handled.
    void typeAndSettle(const Strokes& strokes) {
        const int before = m_log.count("marker");
        for (const auto& [name, press] : strokes)
            m_keyboard.key(name, press);
        m_keyboard.tap("F12");
        QTRY_COMPARE(m_log.count("marker"), before + 1);
        m_log.removeAll("marker");
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_keyboard.isOpen(), "needs the test X server (scripts/test-env)");
        m_monitor.onPress = [this](bool control, KeyTime) { m_log << (control ? "press(ctrl)" : "press"); };
        m_monitor.onControlWhileHeld = [this] { m_log << "control"; };
        m_monitor.onRelease = [this](KeyTime) { m_log << "release"; };
        m_monitor.onOtherKeyWhileHeld = [this](KeyTime) { m_log << "other"; };
        m_monitor.interceptEscape = [this] {
            m_log << "escape";
            return m_consume;
        };
        m_monitor.interceptReturn = [this] {
            m_log << "return";
            return m_consume;
        };
        // F12 is the marker: raw events arrive in order, so once it is seen everything before it was.
        const int marker = keycode::otherBase + m_keyboard.keycode("F12");
        QVERIFY(m_tap.install([this, marker](KeyEventType type, const KeyEvent& event) {
            if (event.keyCode == marker) {
                if (type == KeyEventType::keyDown)
                    m_log << "marker";
                return false;
            }
            return m_monitor.handle(type, event);
        }));
        QVERIFY(m_monitor.install());
        QVERIFY(m_monitor.isInstalled());
    }

    void init() {
        m_log.clear();
        m_trigger = TriggerKey::fn;
        m_consume = true;
        m_monitor.setConsumedKeys(false, false);
        m_monitor.refreshGrabs();
    }

    void sequences_data() {
        QTest::addColumn<TriggerKey>("trigger");
        QTest::addColumn<Strokes>("strokes");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("right Alt held and released")
            << TriggerKey::rightOption << Strokes{down("Alt_R"), up("Alt_R")}
            << QStringList{"press", "release"};
        QTest::newRow("Control held before right Alt")
            << TriggerKey::rightOption
            << Strokes{down("Control_L"), down("Alt_R"), up("Alt_R"), up("Control_L")}
            << QStringList{"press(ctrl)", "release"};
        QTest::newRow("right Control pressed and released while right Super is held")
            << TriggerKey::rightCommand
            << Strokes{down("Super_R"), down("Control_R"), up("Control_R"), up("Super_R")}
            << QStringList{"press", "control", "other", "release"};
        QTest::newRow("a shortcut typed with right Super")
            << TriggerKey::rightCommand << Strokes{down("Super_R"), down("c"), up("c"), up("Super_R")}
            << QStringList{"press", "other", "release"};
        QTest::newRow("left Super is not the trigger")
            << TriggerKey::rightCommand << Strokes{down("Super_L"), up("Super_L")} << QStringList{};
        QTest::newRow("Menu stands in for fn")
            << TriggerKey::fn << Strokes{down("Menu"), up("Menu")} << QStringList{"press", "release"};
        QTest::newRow("the Fn key where the keyboard reports one")
            << TriggerKey::fn << Strokes{down("XF86WakeUp"), up("XF86WakeUp")}
            << QStringList{"press", "release"};
        QTest::newRow("right Alt released while left Alt is held is no release")
            << TriggerKey::rightOption << Strokes{down("Alt_L"), down("Alt_R"), up("Alt_R"), up("Alt_L")}
            << QStringList{"press", "other"};
        QTest::newRow("Escape and Return offered while nothing is held")
            << TriggerKey::fn << Strokes{down("Escape"), up("Escape"), down("Return"), up("Return")}
            << QStringList{"escape", "return"};
    }

    void sequences() {
        QFETCH(TriggerKey, trigger);
        QFETCH(Strokes, strokes);
        QFETCH(QStringList, calls);
        m_trigger = trigger;
        m_monitor.refreshGrabs(); // as the settings do when the trigger changes
        typeAndSettle(strokes);
        QCOMPARE(m_log, calls);
        // Leave no trigger held for the next row.
        if (m_monitor.isDown())
            m_monitor.handle(KeyEventType::flagsChanged, {triggerKeyCode(trigger), 0});
    }

    void grabbedKeysNeverReachAWindow() {
        KeyRecorder window;
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Escape is grabbed while the controller would consume it; a passed key still arrives.
        m_monitor.setConsumedKeys(true, false);
        m_keyboard.tap("Escape");
        m_keyboard.tap("a");
        QTRY_VERIFY(window.keys.contains(Qt::Key_A));
        QVERIFY(!window.keys.contains(Qt::Key_Escape));
        QTRY_VERIFY(m_log.contains("escape"));

        // Not consumed: Escape and Return reach the window (once it is active again: the grab's focus
        // change can leave a busy window manager a moment behind).
        m_monitor.setConsumedKeys(false, false);
        QTRY_VERIFY(window.isActiveWindow());
        window.keys.clear();
        m_keyboard.tap("Escape");
        m_keyboard.tap("Return");
        QTRY_COMPARE(window.keys, (QList<int>{Qt::Key_Escape, Qt::Key_Return}));

        // Return is grabbed in review.
        m_monitor.setConsumedKeys(true, true);
        window.keys.clear();
        m_keyboard.tap("Return");
        m_keyboard.tap("b");
        QTRY_VERIFY(window.keys.contains(Qt::Key_B));
        QCOMPARE(window.keys, QList<int>{Qt::Key_B});

        // The fn stand-in is grabbed exactly while fn is the trigger.
        m_monitor.setConsumedKeys(false, false);
        window.keys.clear();
        m_keyboard.tap("Menu");
        m_keyboard.tap("a");
        QTRY_VERIFY(window.keys.contains(Qt::Key_A));
        QVERIFY(!window.keys.contains(Qt::Key_Menu));
        m_trigger = TriggerKey::rightOption;
        m_monitor.refreshGrabs();
        window.keys.clear();
        m_keyboard.tap("Menu");
        QTRY_COMPARE(window.keys, QList<int>{Qt::Key_Menu});
    }

    // Another program holding the Menu key: the tap says the grab was refused, the keyboard settings read
    // it as a conflict, and taking the key over again ("Retry") gets it once that program lets go.
    void aKeyAnotherProgramHoldsIsReported() {
        Display* other = XOpenDisplay(nullptr);
        QVERIFY(other);
        const auto closeOther = qScopeGuard([other] { XCloseDisplay(other); });
        const int menu = m_keyboard.keycode("Menu");
        m_trigger = TriggerKey::rightOption;
        m_monitor.refreshGrabs();
        XGrabKey(other, menu, 0, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
        XSync(other, False);

        m_trigger = TriggerKey::fn;
        m_monitor.refreshGrabs();
        QVERIFY(m_tap.refusedGrabs() & KeyboardTap::fnKey);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("held.json")));
        Prefs prefs(defaults, QStringLiteral("en_US"));
        LinuxKeyboardSettings desktop(&m_tap);
        FnKeyTakeover takeover(desktop, prefs);
        QVERIFY(takeover.conflicts());
        takeover.setFnKeyTakeover(true); // "Retry" while it is still held
        QVERIFY(takeover.conflicts());

        XUngrabKey(other, menu, 0, DefaultRootWindow(other));
        XSync(other, False);
        takeover.setFnKeyTakeover(true);
        QVERIFY(!takeover.conflicts());
        QCOMPARE(m_tap.refusedGrabs(), 0u);
    }

    void activeWindowReportsOtherApplications() {
        // A desktop file that claims the other application's window class gives its id and name.
        QTemporaryDir data;
        QVERIFY(QDir(data.path()).mkpath("applications/vendor"));
        QFile entry(data.filePath("applications/vendor/other-tool.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Other Tool\nExec=other-tool\n"
                    "StartupWMClass=tst_x11keyboard\n\n[Desktop Action new]\nName=New Window\n");
        entry.close();
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });

        X11ActiveWindowWatcher watcher;
        QList<RunningApplication> activated;
        QVERIFY(watcher.start([&](const RunningApplication& app) { activated << app; }));

        QProcess other;
        other.setProgram(QCoreApplication::applicationFilePath());
        other.setArguments({"--show-window"});
        other.start();
        QVERIFY(other.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!activated.isEmpty() && activated.last().pid == other.processId(), 10000);
        QCOMPARE(activated.last().name, "Other Tool");
        QCOMPARE(activated.last().bundleID, "vendor-other-tool");
        const auto front = watcher.frontmost();
        QVERIFY(front);
        QCOMPARE(front->pid, other.processId());
        other.kill();
        other.waitForFinished();
    }
    // Run in a process of its own: a Qt application on xcb already silences Xlib errors, a process
    // without one (the default handler ends it) shows whether the watcher copes.
    void activeWindowThatIsGoneIsNoApplication() {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(), {"--gone-window"});
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.readAllStandardOutput().trimmed(), "no application");
        QCOMPARE(probe.exitCode(), 0);
    }

    // A program busy elsewhere (drawing its first frame, say) handles the keys late: a hold it sees only
    // with its release, or a tap whose release it sees a second later, is judged by when the keys changed.
    void keysHandledLateAreJudgedByTheirOwnTimes_data() {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("busyBeforePress");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("a hold seen only with its release stops")
            << 700 << true << QStringList{"begin", "end"};
        QTest::newRow("a tap whose release is handled a second later is a tap")
            << 0 << false << QStringList{"begin", "abort"};
    }

    void keysHandledLateAreJudgedByTheirOwnTimes() {
        QFETCH(int, heldMs);
        QFETCH(bool, busyBeforePress);
        QFETCH(QStringList, calls);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("Talvo.json"));
        Prefs prefs(defaults, "en_US");
        prefs.setHandsFreeDoubleTap(true);
        X11KeyboardTap tap;
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::rightOption; });
        FakeDictationSession session;
        FakeHeadsUpDisplay hud;
        ManualMonotonicClock clock;
        DictationController controller(prefs, session, hud, nullptr, clock);
        controller.setUp(monitor);
        QVERIFY(monitor.install());

        m_keyboard.key("Alt_R", true);
        if (!busyBeforePress)
            QTRY_COMPARE(controller.phase(), DictationController::Phase::listening(false));
        QTest::qSleep(heldMs); // busy: no events handled
        m_keyboard.key("Alt_R", false);
        clock.advance(std::chrono::seconds(1)); // the program's own clock moves on before it gets to the keys
        QTRY_VERIFY(!session.log.isEmpty() && !monitor.isDown());
        clock.advance(DictationController::doubleTapWindow);
        QCOMPARE(session.log, calls);
    }

    // Last, since the controller takes the monitor's callbacks over: its phase decides what is grabbed.
    void controllerPhasesDecideTheGrabs() {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("Talvo.json"));
        Prefs prefs(defaults, "en_US");
        FakeDictationSession session;
        FakeHeadsUpDisplay hud;
        ManualMonotonicClock clock;
        DictationController controller(prefs, session, hud, nullptr, clock);
        controller.setUp(m_monitor);
        m_trigger = TriggerKey::rightOption;
        m_monitor.refreshGrabs();

        KeyRecorder window;
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Idle: Escape belongs to the application.
        m_keyboard.tap("Escape");
        QTRY_VERIFY(window.keys.contains(Qt::Key_Escape));

        // Listening: Escape cancels the dictation and never reaches the window.
        m_keyboard.key("Alt_R", true);
        QTRY_COMPARE(controller.phase(), DictationController::Phase::listening(false));
        clock.advance(std::chrono::seconds(1));
        window.keys.clear();
        m_keyboard.tap("Escape");
        m_keyboard.key("Alt_R", false);
        m_keyboard.tap("a");
        QTRY_VERIFY(window.keys.contains(Qt::Key_A));
        QVERIFY(!window.keys.contains(Qt::Key_Escape)); // the window may still see the Alt key itself
        // The window and the tap read separate connections: wait for the tap too.
        QTRY_COMPARE(controller.phase(), DictationController::Phase::idle());
        QTRY_COMPARE(session.log, (QStringList{"begin", "abort"}));

        // Review: Return delivers the text instead of reaching the window.
        controller.setPhase(DictationController::Phase::review("Hello"));
        window.keys.clear();
        m_keyboard.tap("Return");
        m_keyboard.tap("a");
        QTRY_VERIFY(window.keys.contains(Qt::Key_A));
        QVERIFY(!window.keys.contains(Qt::Key_Return));
        QTRY_COMPARE(session.log.last(), "deliver:Hello");

        // Back to idle, Return reaches the window again.
        m_keyboard.tap("Return");
        QTRY_VERIFY(window.keys.contains(Qt::Key_Return));
    }

    // The application's own monitor: the desktop's keyboard and the trigger setting.
    void triggerAsTheFirstKeyEventOfAFreshServer() {
        // A server of its own, so that the trigger is the first key event it ever sees: the server then
        // switches its core keyboard to the XTest device and announces the new keyboard before the press.
        QProcess xvfb;
        xvfb.start(u"Xvfb"_qs, {u"-displayfd"_qs, u"1"_qs, u"-screen"_qs, u"0"_qs, u"640x480x24"_qs,
                                u"-nolisten"_qs, u"tcp"_qs});
        QVERIFY(xvfb.waitForStarted());
        const auto stop = qScopeGuard([&xvfb] {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 10000);
        const QByteArray display = ':' + xvfb.readLine().trimmed();

        X11KeyboardTap tap(display);
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::fn; });
        QStringList log;
        monitor.onPress = [&log](bool, KeyTime) { log << "press"; };
        monitor.onRelease = [&log](KeyTime) { log << "release"; };
        QVERIFY(tap.install([&monitor](KeyEventType type, const KeyEvent& event) {
            return monitor.handle(type, event);
        }));
        XTestKeyboard keys(display);
        QVERIFY(keys.isOpen());
        keys.key("Menu", true);
        QTRY_COMPARE(log, QStringList{u"press"_qs});
        keys.key("Menu", false);
        QTRY_COMPARE(log, (QStringList{u"press"_qs, u"release"_qs}));
    }

    // A monitor over the desktop's keyboard and the settings re-grabs on every change of the trigger.
    void monitorOverSettingsFollowsTheTriggerSetting() {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(u"Talvo.json"_qs));
        Prefs prefs(defaults, u"en_US"_qs);
        X11KeyboardTap tap;
        HotkeyMonitor monitor(&tap, prefs);
        QStringList log;
        monitor.onPress = [&](bool, KeyTime) { log << "press"; };
        monitor.onRelease = [&](KeyTime) { log << "release"; };
        QVERIFY(monitor.install());

        prefs.setTrigger(TriggerKey::rightOption);
        m_keyboard.tap("Alt_R");
        QTRY_COMPARE(log, (QStringList{"press", "release"}));

        prefs.setTrigger(TriggerKey::rightCommand);
        m_keyboard.tap("Alt_R");
        m_keyboard.tap("Super_R");
        QTRY_COMPARE(log, (QStringList{"press", "release", "press", "release"}));
        QTest::qWait(50);
        QCOMPARE(log.size(), 4); // right Alt no longer counts

        monitor.onPress = nullptr;
        monitor.onRelease = nullptr;
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--gone-window") == 0) {
        QCoreApplication app(argc, argv);
        XTestKeyboard display;
        X11ActiveWindowWatcher watcher;
        // A window id that names no window: reading its properties fails.
        display.announceActiveWindow(0x3fffff0);
        const auto front = watcher.frontmost();
        printf("%s\n", front ? "an application" : "no application");
        return 0;
    }
    QApplication app(argc, argv);
    if (app.arguments().contains("--show-window")) {
        // The other application of the activation test.
        QWidget window;
        window.setWindowTitle("Other application");
        window.resize(200, 100);
        window.show();
        return app.exec();
    }
    TestX11Keyboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11keyboard.moc"
