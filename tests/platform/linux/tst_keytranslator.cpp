/*
 * Feeds raw key numbers to a KeyTranslator and compares what it reports, written as text, with the
 * expected events. The translator remembers roles and held keys between calls, so each test and
 * each table row starts from a fresh pcKeyboard(), and the order of keys within a row matters.
 * Besides that main path, two tests cover state set from outside: keys already down when watching
 * starts, and roles changed or cleared by a new keymap.
 */
#include "platform/linux/KeyTranslator.h"

#include <QTest>

using namespace talvo;
using Role = KeyTranslator::Role;

namespace {

// A small keyboard: key numbers as on a PC keyboard under X.
constexpr int escapeKey = 9, ctrlL = 37, shiftL = 50, altL = 64, returnKey = 36, capsKey = 66, ctrlR = 105,
              altR = 108, superL = 133, superR = 134, menuKey = 135, wakeUp = 151, kpEnter = 104,
              letterA = 38, hyper = 207;

// letterA is left out on purpose of the rows: a number with no role set is treated as Role::other.
// Two numbers share Role::fnKey, which keycodes() later has to list together.
KeyTranslator pcKeyboard() {
    KeyTranslator t;
    t.setRole(escapeKey, Role::escape);
    t.setRole(ctrlL, Role::controlLeft);
    t.setRole(shiftL, Role::shiftLeft);
    t.setRole(altL, Role::altLeft);
    t.setRole(returnKey, Role::returnKey);
    t.setRole(capsKey, Role::capsLock);
    t.setRole(ctrlR, Role::controlRight);
    t.setRole(altR, Role::altRight);
    t.setRole(superL, Role::superLeft);
    t.setRole(superR, Role::superRight);
    t.setRole(menuKey, Role::fnKey);
    t.setRole(wakeUp, Role::fnKey);
    t.setRole(kpEnter, Role::keypadEnter);
    t.setRole(hyper, Role::otherModifier);
    return t;
}

// repeat defaults to false, so {altR, true} is an ordinary press and a third value marks an
// auto-repeat.
struct Raw {
    int keycode;
    bool press;
    bool repeat = false;
};

// "flags 61 80000" / "down 36 0" / "up 36 0" / "-" for nothing reported.
QString describe(bool reported, KeyEventType type, const KeyEvent& e) {
    // When nothing was reported, type and event hold no result and are not looked at.
    if (!reported)
        return "-";
    const char* name = type == KeyEventType::flagsChanged ? "flags"
                       : type == KeyEventType::keyDown    ? "down"
                                                          : "up";
    return QString("%1 %2 %3").arg(name).arg(e.keyCode).arg(e.flags, 0, 16);
}

} // namespace

Q_DECLARE_METATYPE(Raw)

class TestKeyTranslator : public QObject {
    Q_OBJECT

private slots:
    void translate_data() {
        // There is one expected string for each raw key, with "-" where the translator must stay
        // silent.
        QTest::addColumn<QList<Raw>>("raw");
        QTest::addColumn<QStringList>("events");

        QTest::newRow("right Alt down and up")
            << QList<Raw>{{altR, true}, {altR, false}} << QStringList{"flags 61 80000", "flags 61 0"};
        // A plain key is reported as 65536 plus its number: 65536 + 38 = 65574.
        QTest::newRow("right Super with a letter")
            << QList<Raw>{{superR, true}, {letterA, true}, {letterA, false}, {superR, false}}
            << QStringList{"flags 54 100000", "down 65574 100000", "up 65574 100000", "flags 54 0"};
        QTest::newRow("Menu and the Fn key both stand in for fn")
            << QList<Raw>{{menuKey, true}, {menuKey, false}, {wakeUp, true}}
            << QStringList{"flags 63 800000", "flags 63 0", "flags 63 800000"};
        QTest::newRow("left and right Control share the Control flag")
            << QList<Raw>{{ctrlL, true}, {ctrlR, true}, {ctrlL, false}, {ctrlR, false}}
            << QStringList{"flags 59 40000", "flags 62 40000", "flags 59 40000", "flags 62 0"};
        // With left Alt still down, the press and the release of right Alt both read "flags 61
        // 80000". The flag alone cannot tell them apart.
        QTest::newRow("right Alt released while left Alt held keeps the Option flag")
            << QList<Raw>{{altL, true}, {altR, true}, {altR, false}, {altL, false}}
            << QStringList{"flags 58 80000", "flags 61 80000", "flags 61 80000", "flags 58 0"};
        // The third entry is not marked as a repeat and is silent all the same: a modifier already
        // held is no change, whatever the mark says.
        QTest::newRow("auto-repeat of a modifier reports nothing")
            << QList<Raw>{{menuKey, true}, {menuKey, true, true}, {menuKey, true}, {menuKey, false}}
            << QStringList{"flags 63 800000", "-", "-", "flags 63 0"};
        QTest::newRow("auto-repeat of Escape reports every key-down")
            << QList<Raw>{{escapeKey, true}, {escapeKey, true, true}, {escapeKey, false}}
            << QStringList{"down 53 0", "down 53 0", "up 53 0"};
        QTest::newRow("Return and keypad Enter")
            << QList<Raw>{{returnKey, true}, {kpEnter, true}} << QStringList{"down 36 0", "down 76 0"};
        QTest::newRow("Control held while Escape is pressed")
            << QList<Raw>{{ctrlR, true}, {escapeKey, true}} << QStringList{"flags 62 40000", "down 53 40000"};
        // Without a flag, press and release look identical. The code is again 65536 plus the
        // number, 207 here.
        QTest::newRow("a modifier without a flag of its own")
            << QList<Raw>{{hyper, true}, {hyper, false}} << QStringList{"flags 65743 0", "flags 65743 0"};
        // Flags add up: Shift's 20000 is still held when Caps Lock adds 10000, giving 30000.
        QTest::newRow("Shift and Caps Lock flags")
            << QList<Raw>{{shiftL, true}, {capsKey, true}} << QStringList{"flags 56 20000", "flags 57 30000"};
        // Numbers below and above the range must be refused on press and release alike, without
        // touching the state.
        QTest::newRow("key numbers out of range report nothing")
            << QList<Raw>{{-1, true}, {256, true}, {300, false}} << QStringList{"-", "-", "-"};
    }

    void translate() {
        QFETCH(QList<Raw>, raw);
        QFETCH(QStringList, events);
        KeyTranslator t = pcKeyboard();
        QStringList out;
        for (const Raw& r : raw) {
            // Fresh for each key, so a result can't be left over from the one before.
            KeyEventType type{};
            KeyEvent event;
            const bool reported = t.translate(r.keycode, r.press, r.repeat, type, event);
            out << describe(reported, type, event);
        }
        QCOMPARE(out, events);
    }

    void keysHeldAtStartAreReleasedQuietly() {
        KeyTranslator t = pcKeyboard();
        // Marks the key as down without an event, yet its flag counts from here on.
        t.setHeld(altR, true);
        QCOMPARE(t.flags(), keyflag::option);
        KeyEventType type{};
        KeyEvent event;
        // A press of a key already held (seen when watching began) is no second change.
        QVERIFY(!t.translate(altR, true, false, type, event));
        QVERIFY(t.translate(altR, false, false, type, event));
        QCOMPARE(event.flags, 0u);
    }

    void rolesChangeWithTheKeymap() {
        KeyTranslator t = pcKeyboard();
        t.setHeld(altR, true);
        // A layout that turns right Alt into a plain key drops its flag with it.
        t.setRole(altR, Role::other);
        // The flags follow the current role of each held key; right Alt is still held but no
        // longer adds Option.
        QCOMPARE(t.flags(), 0u);
        // The list comes in ascending order, 135 before 151. The extra parentheses keep the macro
        // from splitting at the comma.
        QCOMPARE(t.keycodes(Role::fnKey), (QList<int>{menuKey, wakeUp}));
        t.clear();
        QVERIFY(t.keycodes(Role::fnKey).isEmpty());
        QCOMPARE(t.role(menuKey), Role::other);
    }
};

QTEST_GUILESS_MAIN(TestKeyTranslator)
#include "tst_keytranslator.moc"
