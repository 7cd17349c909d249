/*
 * Feeds key events to HotkeyMonitor and checks two results for them: which callbacks run, in what
 * order, and whether the event is swallowed or passes on to the application. Most cases are table
 * rows played straight into handle() without a tap; wire() turns each callback into a word in a
 * log that is compared with the row. The later tests use a fake tap to check installing, enabling
 * again after a disable, the suggested trigger key and the set of grabbed keys. The monitor asks
 * for the trigger through a function, so a test can change it while the monitor is running.
 */
#include "dictation/HotkeyMonitor.h"
#include "fakes/FakeKeyboardTap.h"

#include <QTest>

using namespace talvo;

namespace {

// Carries no time, so events built from it reach the monitor with an empty KeyTime.
struct Ev {
    KeyEventType type;
    int code;
    quint64 flags;
};
using Events = QList<Ev>;

// Modifier keys arrive as flagsChanged for both press and release; the flags still set afterwards
// tell the two apart.
Ev flagsChanged(int code, quint64 flags) {
    return {KeyEventType::flagsChanged, code, flags};
}
// The flags are the modifiers held during the key event, so a key pressed under a held trigger has
// to carry the trigger's flag as well.
Ev down(int code, quint64 flags = 0) {
    return {KeyEventType::keyDown, code, flags};
}
Ev up(int code, quint64 flags = 0) {
    return {KeyEventType::keyUp, code, flags};
}

constexpr quint64 FN = keyflag::secondaryFn;
constexpr quint64 OPT = keyflag::option;
constexpr quint64 CMD = keyflag::command;
constexpr quint64 CTRL = keyflag::control;
constexpr quint64 BOUND = keyflag::boundTrigger;
// Stands in the rows for an ordinary key that is neither a modifier, Escape nor Return.
constexpr int letterC = keycode::otherBase + 54;

// What an intercept callback does: absent, or present and answering false or true.
enum class Intercept { absent, declines, consumes };

} // namespace

// QVariant must know these types before addColumn and QFETCH can carry them. The macro has to
// stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Ev)
Q_DECLARE_METATYPE(Intercept)
Q_DECLARE_METATYPE(TriggerKey)

class TestHotkeyMonitor : public QObject {
    Q_OBJECT

    TriggerKey m_trigger = TriggerKey::fn;
    // Shared by the callbacks from wire() and the test body. init() empties it before each test
    // function and each table row, so a comparison sees only its own calls.
    QStringList m_log;

    // Sets the four trigger callbacks in every case, but an intercept only when it is asked for:
    // "absent" must leave it unset, which is a different case from one that answers false.
    void wire(HotkeyMonitor& monitor, Intercept escape = Intercept::absent,
              Intercept ret = Intercept::absent) {
        monitor.onPress = [this](bool control, KeyTime) { m_log << (control ? "press(ctrl)" : "press"); };
        monitor.onControlWhileHeld = [this] { m_log << "control"; };
        monitor.onRelease = [this](KeyTime) { m_log << "release"; };
        monitor.onOtherKeyWhileHeld = [this](KeyTime) { m_log << "other"; };
        if (escape != Intercept::absent)
            monitor.interceptEscape = [this, escape] {
                // Logged before answering, so an intercept that declines still shows that it was
                // offered the key.
                m_log << "escape";
                return escape == Intercept::consumes;
            };
        if (ret != Intercept::absent)
            monitor.interceptReturn = [this, ret] {
                m_log << "return";
                return ret == Intercept::consumes;
            };
    }

private slots:
    // Puts the trigger back to fn as well, since some tests change it halfway through.
    void init() {
        m_trigger = TriggerKey::fn;
        m_log.clear();
    }

    void handle_data() {
        QTest::addColumn<TriggerKey>("trigger");
        QTest::addColumn<Intercept>("escape");
        QTest::addColumn<Intercept>("ret");
        QTest::addColumn<Events>("events");
        QTest::addColumn<QStringList>("calls");
        // One answer per event, in the same order; true means the event was swallowed.
        QTest::addColumn<QList<bool>>("swallowed");

        const auto none = Intercept::absent;
        QTest::newRow("fn press and release, both swallowed")
            << TriggerKey::fn << none << none << Events{flagsChanged(63, FN), flagsChanged(63, 0)}
            << QStringList{"press", "release"} << QList<bool>{true, true};
        // Code 179 belongs with the fn trigger: both its events are swallowed, yet neither starts
        // or ends a press.
        QTest::newRow("globe down and up swallowed while fn is the trigger")
            << TriggerKey::fn << none << none << Events{down(179), up(179)} << QStringList{}
            << QList<bool>{true, true};
        QTest::newRow("globe passes with another trigger")
            << TriggerKey::rightCommand << none << none << Events{down(179), up(179)} << QStringList{}
            << QList<bool>{false, false};
        // Only the fn trigger is hidden from applications. Right Command passes through, so the
        // shortcut still works; its key-down is reported as another key, its key-up is not
        // reported.
        QTest::newRow("right command reaches the application, shortcut key is another key")
            << TriggerKey::rightCommand << none << none
            << Events{flagsChanged(54, CMD), down(letterC, CMD), up(letterC, CMD), flagsChanged(54, 0)}
            << QStringList{"press", "other", "release"} << QList<bool>{false, false, false, false};
        // Left and right Command set the same flag, so only the key code, 55 against 54, keeps the
        // left one from starting a press.
        QTest::newRow("left command never starts dictation")
            << TriggerKey::rightCommand << none << none << Events{flagsChanged(55, CMD), flagsChanged(55, 0)}
            << QStringList{} << QList<bool>{false, false};
        QTest::newRow("left option never starts dictation")
            << TriggerKey::rightOption << none << none << Events{flagsChanged(58, OPT), flagsChanged(58, 0)}
            << QStringList{} << QList<bool>{false, false};
        // Control pressed first calls nothing, because no trigger is held yet. Its flag is then
        // read from the trigger's own event and turns the press into "press(ctrl)".
        QTest::newRow("control held before the trigger")
            << TriggerKey::rightOption << none << none
            << Events{flagsChanged(59, CTRL), flagsChanged(61, CTRL | OPT)} << QStringList{"press(ctrl)"}
            << QList<bool>{false, false};
        // With the trigger held, a flagsChanged event that carries the Control flag is "control";
        // the release of Control no longer carries it and so counts as another key.
        QTest::newRow("control pressed then released while held")
            << TriggerKey::rightOption << none << none
            << Events{flagsChanged(61, OPT), flagsChanged(62, OPT | CTRL), flagsChanged(62, OPT)}
            << QStringList{"press", "control", "other"} << QList<bool>{false, false, false};
        // Both Option keys share one flag. The second event for 61 still has the flag, because 58
        // is down, so it is no release. Then 58 going up is "other", and only the event for 61
        // without the flag gives "release".
        QTest::newRow("right option released while left option held is no release")
            << TriggerKey::rightOption << none << none
            << Events{flagsChanged(58, OPT), flagsChanged(61, OPT), flagsChanged(61, OPT),
                      flagsChanged(58, 0), flagsChanged(61, 0)}
            << QStringList{"press", "other", "release"} << QList<bool>{false, false, false, false, false};
        // The trigger is already down, so the second event changes nothing, and its Control flag
        // is not reported either; it is still swallowed.
        QTest::newRow("second held event is no second press")
            << TriggerKey::fn << none << none << Events{flagsChanged(63, FN), flagsChanged(63, FN | CTRL)}
            << QStringList{"press"} << QList<bool>{true, true};
        // The swallowing of fn does not depend on a press having been seen, only on the key and
        // the trigger setting.
        QTest::newRow("release without press is nothing")
            << TriggerKey::fn << none << none << Events{flagsChanged(63, 0)} << QStringList{}
            << QList<bool>{true};
        // An intercept that answers false has been asked, but the key still goes to the
        // application.
        QTest::newRow("return offered while nothing held, declined")
            << TriggerKey::fn << none << Intercept::declines << Events{down(36)} << QStringList{"return"}
            << QList<bool>{false};
        QTest::newRow("return and keypad enter consumed")
            << TriggerKey::fn << none << Intercept::consumes << Events{down(36), down(76)}
            << QStringList{"return", "return"} << QList<bool>{true, true};
        QTest::newRow("return passes without an intercept")
            << TriggerKey::fn << none << none << Events{down(36), down(76)} << QStringList{}
            << QList<bool>{false, false};
        // Each repeated key-down is a new offer. The key-up is neither offered nor swallowed, even
        // after its key-downs were consumed.
        QTest::newRow("escape auto-repeat offers every key-down, key-up passes")
            << TriggerKey::fn << Intercept::consumes << none << Events{down(53), down(53), down(53), up(53)}
            << QStringList{"escape", "escape", "escape"} << QList<bool>{true, true, true, false};
        QTest::newRow("return key-up never swallowed")
            << TriggerKey::fn << none << Intercept::consumes << Events{up(36), up(76)} << QStringList{}
            << QList<bool>{false, false};
        QTest::newRow("globe while fn held is not another key")
            << TriggerKey::fn << none << none << Events{flagsChanged(63, FN), down(179, FN), up(179, FN)}
            << QStringList{"press"} << QList<bool>{true, true, true};
        // Both callbacks run for the one key-down, and "other" has to come before the offer to the
        // intercept.
        QTest::newRow("escape while held is another key, then offered")
            << TriggerKey::fn << Intercept::consumes << none << Events{flagsChanged(63, FN), down(53, FN)}
            << QStringList{"press", "other", "escape"} << QList<bool>{true, true};
        // A desktop that binds the trigger itself reports its shortcut, whatever the trigger setting.
        QTest::newRow("the desktop's bound trigger held and released")
            << TriggerKey::rightOption << none << none
            << Events{flagsChanged(keycode::boundTrigger, BOUND), flagsChanged(keycode::boundTrigger, 0)}
            << QStringList{"press", "release"} << QList<bool>{false, false};
        // With fn as the setting the bound trigger's events are swallowed, while the row above,
        // with right Option, lets them pass. Control in the first event gives "press(ctrl)";
        // Control arriving during the second hold gives "control" and passes.
        QTest::newRow("the desktop's bound trigger with Control, then Control while held")
            << TriggerKey::fn << none << none
            << Events{flagsChanged(keycode::boundTrigger, BOUND | CTRL),
                      flagsChanged(keycode::boundTrigger, 0), flagsChanged(keycode::boundTrigger, BOUND),
                      flagsChanged(59, BOUND | CTRL)}
            << QStringList{"press(ctrl)", "release", "press", "control"}
            << QList<bool>{true, true, true, false};
        // Shift arrives as a flagsChanged event and not a key-down, yet it must count as another
        // key too.
        QTest::newRow("shift while held is another key")
            << TriggerKey::rightCommand << none << none
            << Events{flagsChanged(54, CMD), flagsChanged(56, CMD | keyflag::shift)}
            << QStringList{"press", "other"} << QList<bool>{false, false};
    }

    void handle() {
        QFETCH(TriggerKey, trigger);
        QFETCH(Intercept, escape);
        QFETCH(Intercept, ret);
        QFETCH(Events, events);
        QFETCH(QStringList, calls);
        QFETCH(QList<bool>, swallowed);

        m_trigger = trigger;
        // No tap is needed here, because the rows call handle() directly.
        HotkeyMonitor monitor(nullptr, [this] { return m_trigger; });
        wire(monitor, escape, ret);
        QList<bool> results;
        for (const Ev& e : events)
            results << monitor.handle(e.type, KeyEvent{e.code, e.flags});
        QCOMPARE(m_log, calls);
        QCOMPARE(results, swallowed);
    }

    // The controller measures holds between the events' own times, so each callback carries its event's.
    void callbacksCarryTheEventTimes() {
        HotkeyMonitor monitor(nullptr, [] { return TriggerKey::rightOption; });
        QStringList log;
        // An event without a time has an empty KeyTime, which the log shows as "none" rather than
        // as 0.
        const auto text = [](KeyTime at) { return at ? QString::number(*at) : QStringLiteral("none"); };
        monitor.onPress = [&](bool, KeyTime at) { log << "press " + text(at); };
        monitor.onRelease = [&](KeyTime at) { log << "release " + text(at); };
        monitor.onOtherKeyWhileHeld = [&](KeyTime at) { log << "other " + text(at); };
        monitor.handle(KeyEventType::flagsChanged, {keycode::rightOption, OPT, 1000});
        monitor.handle(KeyEventType::keyDown, {keycode::otherBase + 38, OPT, 1250});
        monitor.handle(KeyEventType::flagsChanged, {keycode::leftShift, OPT | keyflag::shift, 1400});
        // Shift is still held here; the release is recognised by the missing Option flag, not by
        // flags being 0.
        monitor.handle(KeyEventType::flagsChanged, {keycode::rightOption, keyflag::shift, 4000});
        // No time is given, so the press must carry none and not fall back to the 4000 of the
        // event before.
        monitor.handle(KeyEventType::flagsChanged, {keycode::rightOption, OPT});
        QCOMPARE(log, (QStringList{"press 1000", "other 1250", "other 1400", "release 4000", "press none"}));
    }

    // With no callback set, the monitor still tracks whether the trigger is down and still
    // swallows fn, while Escape passes because there is nobody to consume it.
    void absentCallbacksAreSkipped() {
        HotkeyMonitor monitor(nullptr, [] { return TriggerKey::fn; });
        QVERIFY(monitor.handle(KeyEventType::flagsChanged, {63, FN}));
        QVERIFY(monitor.isDown());
        QVERIFY(!monitor.handle(KeyEventType::keyDown, {53, FN}));
        QVERIFY(monitor.handle(KeyEventType::flagsChanged, {63, 0}));
        QVERIFY(!monitor.isDown());
    }

    // Changing the setting during a hold must not end the hold by itself. The release of fn now
    // passes and is logged as "other"; the first event for code 61 without the Option flag then
    // gives "release" and clears isDown().
    void triggerChangeWhileHeldKeepsIsDown() {
        HotkeyMonitor monitor(nullptr, [this] { return m_trigger; });
        wire(monitor);
        monitor.handle(KeyEventType::flagsChanged, {63, FN});
        m_trigger = TriggerKey::rightOption;
        // The old trigger's release is now another key; the new trigger's next event decides.
        QVERIFY(!monitor.handle(KeyEventType::flagsChanged, {63, 0}));
        QVERIFY(monitor.isDown());
        monitor.handle(KeyEventType::flagsChanged, {61, 0});
        QCOMPARE(m_log, (QStringList{"press", "other", "release"}));
        QVERIFY(!monitor.isDown());
    }

    // The system can switch an event tap off for either of these reasons, and both must lead to
    // enabling it again.
    void disabledTapIsEnabledAgain_data() {
        QTest::addColumn<KeyEventType>("type");
        QTest::newRow("timeout") << KeyEventType::tapDisabledByTimeout;
        QTest::newRow("user input") << KeyEventType::tapDisabledByUserInput;
    }

    void disabledTapIsEnabledAgain() {
        QFETCH(KeyEventType, type);
        FakeKeyboardTap tap;
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::fn; });
        // The notice is not a key event, so it is never swallowed, before or after install().
        QVERIFY(!monitor.handle(type, {}));
        QCOMPARE(tap.enableCalls, 0); // nothing installed yet
        QVERIFY(monitor.install());
        QVERIFY(!tap.send(type, 0));
        QCOMPARE(tap.enableCalls, 1);
    }

    void installArmsOnceAndRetriesAfterRefusal() {
        FakeKeyboardTap tap;
        tap.refuse = true;
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::fn; });
        QVERIFY(!monitor.install());
        QVERIFY(!monitor.isInstalled());
        tap.refuse = false;
        QVERIFY(monitor.install());
        // An installed monitor answers true without going back to the tap: one refused and one
        // successful attempt make two calls, and this third install() adds none.
        QVERIFY(monitor.install());
        QCOMPARE(tap.installCalls, 2);
        wire(monitor);
        // Sent through the tap and not through handle(), which shows that installing has connected
        // the two; callbacks set after install() are used as well.
        QVERIFY(tap.send(KeyEventType::flagsChanged, 63, FN));
        QCOMPARE(m_log, QStringList{"press"});

        // Without a tap there is nothing to install, so install() reports failure.
        HotkeyMonitor noDesktop(nullptr, [] { return TriggerKey::fn; });
        QVERIFY(!noDesktop.install());
    }

    // A desktop that binds the trigger itself is told the key to suggest before it is asked, and again
    // when the setting changes.
    void theTriggerKeyIsSuggestedToTheTap() {
        FakeKeyboardTap tap;
        HotkeyMonitor monitor(&tap, [this] { return m_trigger; });
        m_trigger = TriggerKey::rightCommand;
        QVERIFY(monitor.install());
        QCOMPARE(tap.suggestedAtInstall, keycode::rightCommand);
        m_trigger = TriggerKey::rightOption;
        // The trigger is read through a function, so the monitor does not notice the change until
        // this call makes it read again.
        monitor.refreshGrabs();
        QCOMPARE(tap.suggested, keycode::rightOption);
    }

    // The grabbed set is made of the fn key, if it is the trigger, and those of Escape and Return
    // that are marked as consumed and have an intercept. It is sent to the tap only when it
    // differs from the last one.
    void grabsFollowTriggerAndConsumedKeys() {
        FakeKeyboardTap tap;
        HotkeyMonitor monitor(&tap, [this] { return m_trigger; });
        wire(monitor, Intercept::consumes, Intercept::consumes);
        monitor.setConsumedKeys(true, false); // before install: nothing to grab yet
        QCOMPARE(tap.grabChanges, 0);
        QVERIFY(monitor.install());
        // The flags set before install() were remembered and are applied as soon as the tap is
        // there.
        QCOMPARE(tap.grabs, unsigned(KeyboardTap::fnKey | KeyboardTap::escapeKey));

        monitor.setConsumedKeys(false, true);
        QCOMPARE(tap.grabs, unsigned(KeyboardTap::fnKey | KeyboardTap::returnKeys));

        m_trigger = TriggerKey::rightCommand;
        monitor.refreshGrabs();
        // Right Command is not grabbed, so leaving fn only removes a key from the set.
        QCOMPARE(tap.grabs, unsigned(KeyboardTap::returnKeys));

        const int changes = tap.grabChanges;
        monitor.setConsumedKeys(false, true);
        tap.send(KeyEventType::keyDown, letterC);
        QCOMPARE(tap.grabChanges, changes); // unchanged sets are not sent again

        // A key is only grabbed when someone is there to consume it.
        FakeKeyboardTap bareTap;
        HotkeyMonitor bare(&bareTap, [] { return TriggerKey::fn; });
        bare.setConsumedKeys(true, true);
        QVERIFY(bare.install());
        QCOMPARE(bareTap.grabs, unsigned(KeyboardTap::fnKey));
    }
};

// Runs without a GUI application, since the keyboard events come from the tests themselves.
QTEST_GUILESS_MAIN(TestHotkeyMonitor)
#include "tst_hotkeymonitor.moc"
