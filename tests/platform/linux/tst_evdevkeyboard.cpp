// The evdev keyboard tap over recorded kernel event streams: each keyboard is a pipe the test writes
// `input_event`s into (fakes/RecordedKeyboard.h) and a node file in a folder of its own, so plugging and
// unplugging are a file made or removed. The streams go through the real trigger-key monitor and dictation
// controller, so the rows show what the user gets: a dictation held, made hands-free, asking, ended by an
// unplug.

#include "dictation/HotkeyMonitor.h"
#include "fakes/ControllerRig.h"
#include "fakes/PhaseText.h"
#include "fakes/RecordedKeyboard.h"
#include "platform/linux/EvdevKeyboardTap.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

// Maps the key names used in scripts to kernel codes. Lookups go through at(), so a misspelt name
// in a row throws instead of quietly playing code 0. "mouse" is a button, which the kernel sends
// as EV_KEY just like a key.
const std::map<QString, int> keyNames{
    {"ralt", KEY_RIGHTALT}, {"lalt", KEY_LEFTALT},   {"rmeta", KEY_RIGHTMETA}, {"menu", KEY_COMPOSE},
    {"fn", KEY_FN},         {"lctrl", KEY_LEFTCTRL}, {"rctrl", KEY_RIGHTCTRL}, {"lshift", KEY_LEFTSHIFT},
    {"esc", KEY_ESC},       {"enter", KEY_ENTER},    {"kpenter", KEY_KPENTER}, {"c", KEY_C},
    {"mouse", BTN_LEFT},
};

input_event keyEvent(int type, int code, int value, quint32 ms) {
    return Recording::event(type, code, value, ms);
}

// The folder of device nodes and the keyboards behind them. A node that is not a recording opens as
// its `kinds` entry says ("denied", "mouse").
struct Keyboards {
    // Declare Keyboards before the tap in a test: it is then destroyed after the tap, whose opener
    // still points into it.
    QTemporaryDir dir;
    // Keyed by node file name. A std::map leaves its elements in place when others are added, so
    // references to a recording survive a later plug.
    std::map<QString, Recording> recordings;
    // An entry here wins over a live recording of the same name, so a keyboard can be plugged in
    // and still be refused until its entry is erased.
    std::map<QString, EvdevKeyboard::OpenError> kinds;
    // Every name the opener was asked for, refused ones included, in order. status() uses it to
    // prove that some nodes were never tried.
    QStringList opened;

    // Closes the write ends still open. unplug() sets writeFd to -1 after closing, so no
    // descriptor is closed twice.
    ~Keyboards() {
        for (auto& [name, recording] : recordings) {
            if (recording.writeFd >= 0)
                ::close(recording.writeFd);
        }
    }

    // The returned function captures this, so the Keyboards object must neither move nor die while
    // a tap holds it.
    EvdevKeyboardTap::Opener opener() {
        return
            [this](const QString& path, EvdevKeyboard::OpenError& error) -> std::unique_ptr<EvdevKeyboard> {
                const QString name = QFileInfo(path).fileName();
                opened << name;
                auto recording = recordings.find(name);
                // Three things must hold: the name was recorded, its pipe has not been closed by
                // unplug(), and no kinds entry overrides it.
                if (recording != recordings.end() && recording->second.writeFd >= 0 && !kinds.count(name))
                    return std::make_unique<RecordedKeyboard>(recording->second);
                // A name with neither a live recording nor a kinds entry counts as unreadable,
                // like a node that vanished before it was opened.
                error = kinds.count(name) ? kinds[name] : EvdevKeyboard::OpenError::unreadable;
                return nullptr;
            };
    }

    // An empty file is enough, since the opener looks at the name alone. A failing QVERIFY leaves
    // just this helper, so callers carry on unless they check currentTestFailed().
    void makeNode(const QString& name) {
        QFile node(dir.filePath(name));
        QVERIFY(node.open(QIODevice::WriteOnly));
    }

    // The node is made last: once the file shows up the tap may open it, and by then the pipe and
    // the list of held keys must be ready.
    void plug(const QString& name, QList<int> heldAtOpen = {}) {
        Recording& recording = recordings[name];
        QVERIFY(recording.open());
        recording.heldAtOpen = std::move(heldAtOpen);
        makeNode(name);
    }

    void unplug(const QString& name) {
        // Closing comes before removal, as with a device that disappears: a pipe whose last write
        // end is closed reads as end of file. The -1 then makes the opener refuse this name and
        // drained() skip it.
        Recording& recording = recordings[name];
        ::close(recording.writeFd);
        recording.writeFd = -1;
        QVERIFY(QFile::remove(dir.filePath(name)));
    }

    void write(const QString& name, const input_event& event) { QVERIFY(recordings[name].write(event)); }

    // A key change is followed by SYN_REPORT, which ends the kernel's packet; both carry the same
    // time.
    void key(const QString& name, int code, int value, quint32 ms) {
        write(name, keyEvent(EV_KEY, code, value, ms));
        write(name, keyEvent(EV_SYN, SYN_REPORT, 0, ms));
    }

    /// Whether every event written was read.
    bool drained() const {
        // FIONREAD on a pipe gives the bytes not yet read, and on Linux it works from the write
        // end too. A failing ioctl counts as not drained, so a broken pipe shows up as a timeout
        // in play() and not as a pass. Unplugged keyboards are skipped.
        for (const auto& [name, recording] : recordings) {
            int unread = 0;
            if (recording.writeFd >= 0 && (::ioctl(recording.writeFd, FIONREAD, &unread) != 0 || unread > 0))
                return false;
        }
        return true;
    }
};

// Plays one step of a row's script on the keyboards: "A+ralt@1000" (keyboard eventA: right Alt down at
// 1000 ms), "A-ralt@1500" (up), "A=ralt@1100" (auto-repeat), "A~ralt-@1600" (the kernel's buffer ran
// over, and the resync says right Alt went up), "plug B", "plug B+ralt" (with right Alt already down),
// "unplug A".
void play(Keyboards& keyboards, EvdevKeyboardTap& tap, const QString& step) {
    if (step.startsWith(u"plug ")) {
        // "plug B+ralt" becomes "B+ralt" and then the parts "B" and "ralt": node eventB, with
        // KEY_RIGHTALT in the held list. A plain "plug B" leaves that list empty.
        const QStringList parts = step.mid(5).split(u'+');
        QList<int> held;
        for (const QString& key : parts.mid(1))
            held << keyNames.at(key);
        const int before = tap.keyboardCount();
        keyboards.plug("event" + parts[0], held);
        // Runs the event loop until the tap has noticed the new node. Without the wait, the next
        // step could write to a keyboard nobody has opened yet.
        QTRY_COMPARE(tap.keyboardCount(), before + 1);
        return;
    }
    if (step.startsWith(u"unplug ")) {
        // The count is compared with its value before the step, so the same step works however
        // many keyboards a row has plugged in.
        const int before = tap.keyboardCount();
        keyboards.unplug("event" + step.mid(7));
        QTRY_COMPARE(tap.keyboardCount(), before - 1);
        return;
    }
    // "A~ralt-@1600" splits into node eventA, change '~', key "ralt" and 1600 ms. The change mark
    // is the second character, so a keyboard's name must be a single letter. The trailing '-' is
    // there for the reader and is stripped from the key.
    const QString node = "event" + step.left(1);
    const QChar change = step.at(1);
    const QString key = step.mid(2).section(u'@', 0, 0).remove(u'-');
    const quint32 ms = step.section(u'@', 1).toUInt();
    const int code = keyNames.at(key);
    if (change == u'~') {
        // After SYN_DROPPED, a reader has to discard events up to the next SYN_REPORT and then ask
        // the device for its current state. The release is therefore given twice: once in the
        // stream, where it must be ignored, and once in resync, where it must count. "A~ralt-@9"
        // has to yield one "flags 61 0@9", not two.
        keyboards.write(node, keyEvent(EV_SYN, SYN_DROPPED, 0, ms));
        keyboards.write(node, keyEvent(EV_KEY, code, 0, ms)); // lost with the drop
        keyboards.write(node, keyEvent(EV_SYN, SYN_REPORT, 0, ms));
        keyboards.recordings[node].resync << keyEvent(EV_KEY, code, 0, ms);
        keyboards.write(node, keyEvent(EV_SYN, SYN_REPORT, 0, ms)); // wakes the reader
    } else {
        // Kernel values: 1 is a press, 0 a release and 2 an auto-repeat. Any mark other than '+'
        // and '-' ends up as a repeat.
        keyboards.key(node, code, change == u'+' ? 1 : change == u'-' ? 0 : 2, ms);
    }
    // Steps must not overlap: a later "wait" or "unplug" has to act on a tap that has already read
    // this key.
    QTRY_VERIFY(keyboards.drained());
}

// "flags 61 80000" / "down 36 0" / "up 36 0", and "@1000" for a known time.
QString describe(KeyEventType type, const KeyEvent& e) {
    // The key code is written in decimal and the flags in hex, so right Alt down reads "flags 61
    // 80000".
    const char* name = type == KeyEventType::flagsChanged ? "flags"
                       : type == KeyEventType::keyDown    ? "down"
                                                          : "up";
    QString text = QString("%1 %2 %3").arg(name).arg(e.keyCode).arg(e.flags, 0, 16);
    // The time is optional. Releases made up for an unplugged keyboard have none, and the missing
    // "@" lets a row check that.
    if (e.time)
        text += QString("@%1").arg(*e.time);
    return text;
}

} // namespace

// QTest carries table columns as meta-types, so the enums used in addColumn and QFETCH are
// declared here, outside any namespace as the macro requires.
Q_DECLARE_METATYPE(TriggerKey)
Q_DECLARE_METATYPE(talvo::KeyboardAccess::State)
Q_DECLARE_METATYPE(talvo::EvdevKeyboard::OpenError)

class TestEvdevKeyboard : public QObject {
    Q_OBJECT

private slots:
    // Each key as the X11 tap reports it, with the kernel's times.
    void translation_data() {
        // Keyboard A is plugged in before the first step; rows that need B plug it themselves. The
        // events column is the complete expected output in order, so a step with no matching entry
        // must report nothing.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("events");

        QTest::newRow("right Alt") << QStringList{"A+ralt@1000", "A-ralt@1250"}
                                   << QStringList{"flags 61 80000@1000", "flags 61 0@1250"};
        QTest::newRow("right Super") << QStringList{"A+rmeta@5", "A-rmeta@6"}
                                     << QStringList{"flags 54 100000@5", "flags 54 0@6"};
        QTest::newRow("the Menu key and the Fn key both stand in for fn")
            << QStringList{"A+menu@1", "A-menu@2", "A+fn@3", "A-fn@4"}
            << QStringList{"flags 63 800000@1", "flags 63 0@2", "flags 63 800000@3", "flags 63 0@4"};
        // Both keys share flag 40000, and the flags show the state after the change. Letting go of
        // the left one at 3 still gives 40000 because the right one is down; the flag clears at 4.
        QTest::newRow("left and right Control")
            << QStringList{"A+lctrl@1", "A+rctrl@2", "A-lctrl@3", "A-rctrl@4"}
            << QStringList{"flags 59 40000@1", "flags 62 40000@2", "flags 59 40000@3", "flags 62 0@4"};
        QTest::newRow("Return, keypad Enter and Escape")
            << QStringList{"A+enter@1", "A-enter@2", "A+kpenter@3", "A+esc@4"}
            << QStringList{"down 36 0@1", "up 36 0@2", "down 76 0@3", "down 53 0@4"};
        // Six steps give four events: the repeats at 2 and 3 change no flag and vanish, while the
        // repeat of Escape at 5 comes through as another "down".
        QTest::newRow("auto-repeat of a modifier reports nothing, of Escape every key-down")
            << QStringList{"A+ralt@1", "A=ralt@2", "A=ralt@3", "A+esc@4", "A=esc@5", "A-esc@6"}
            << QStringList{"flags 61 80000@1", "down 53 80000@4", "down 53 80000@5", "up 53 80000@6"};
        // A letter has no code of its own in this scheme and is reported as 65536 plus the
        // kernel's number: KEY_C is 46, hence 65582.
        QTest::newRow("a letter keeps the flags held")
            << QStringList{"A+lshift@1", "A+c@2"} << QStringList{"flags 56 20000@1", "down 65582 20000@2"};
        // A button press arrives as EV_KEY, so its code must be filtered out; otherwise it would
        // be reported as a plain key.
        QTest::newRow("mouse buttons are no keys") << QStringList{"A+mouse@1", "A-mouse@2"} << QStringList{};
        // Flags count the keys held on every keyboard.
        QTest::newRow("Control held on two keyboards stays held until both let go")
            << QStringList{"plug B", "A+lctrl@1", "B+lctrl@2", "A-lctrl@3", "B-lctrl@4"}
            << QStringList{"flags 59 40000@1", "flags 59 40000@3", "flags 59 0@4"};
        // Held keys are tracked per keyboard: B never had right Alt down, so its release at 2 must
        // not end the hold on A.
        QTest::newRow("a release this keyboard never reported is dropped")
            << QStringList{"plug B", "A+ralt@1", "B-ralt@2", "A-ralt@3"}
            << QStringList{"flags 61 80000@1", "flags 61 0@3"};
        // Plugging in reports nothing even though the key is down. It is recorded as held, so the
        // press at 1 changes nothing and the release at 2 is a real change.
        QTest::newRow("a key down when the keyboard is opened: its press is no change, its release is")
            << QStringList{"plug B+ralt", "B+ralt@1", "B-ralt@2"} << QStringList{"flags 61 0@2"};
        // The letter is released before the modifier, so its "up" still carries 80000 and the flag
        // goes last.
        QTest::newRow("an unplugged keyboard releases what it held, at no known time")
            << QStringList{"A+ralt@1", "A+c@2", "unplug A"}
            << QStringList{"flags 61 80000@1", "down 65582 80000@2", "up 65582 80000", "flags 61 0"};
        QTest::newRow("a release lost while events were dropped comes with the resync")
            << QStringList{"A+ralt@1", "A~ralt-@9"} << QStringList{"flags 61 80000@1", "flags 61 0@9"};
    }

    // The tap must find keyboard A while it is being constructed: the count is compared at once,
    // with no event loop in between.
    void translation() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, events);
        Keyboards keyboards;
        keyboards.plug("eventA");
        EvdevKeyboardTap tap(keyboards.dir.path(), keyboards.opener());
        QCOMPARE(tap.keyboardCount(), 1);
        QStringList seen;
        QVERIFY(tap.install([&seen](KeyEventType type, const KeyEvent& event) {
            seen << describe(type, event);
            return true; // nothing can be swallowed here: the answer changes nothing
        }));
        for (const QString& step : steps) {
            play(keyboards, tap, step);
            // A failed check inside play() returns from play() alone, so the loop has to ask
            // whether to stop.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(seen, events);
    }

    // The dictation a user gets from each stream.
    void dictation_data() {
        // The session column lists, in order, what the controller asked of the dictation session;
        // phase and askMode are read after the last step. Key times come from the stream, whereas
        // "wait" steps move the rig's clock.
        QTest::addColumn<TriggerKey>("trigger");
        QTest::addColumn<bool>("doubleTap");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("session");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("askMode");

        const auto ralt = TriggerKey::rightOption;
        QTest::newRow("hold right Alt to talk") << ralt << false << QStringList{"A+ralt@1000", "A-ralt@1800"}
                                                << QStringList{"begin", "end"} << "processing" << false;
        // Held for 100 ms this is a cancelled tap, while the 800 ms hold above is a dictation. The
        // unplug rows below show the same split at 100 and 500 ms.
        QTest::newRow("a short tap with double tap off cancels")
            << ralt << false << QStringList{"A+ralt@1000", "A-ralt@1100"} << QStringList{"begin", "abort"}
            << "idle" << false;
        // The second press comes 150 ms after the first release, inside the double-tap window. The
        // dictation begun by the first tap carries on, hence a single "begin".
        QTest::newRow("a second tap turns the dictation hands-free")
            << ralt << true << QStringList{"A+ralt@1000", "A-ralt@1100", "A+ralt@1250", "A-ralt@1350"}
            << QStringList{"begin"} << "listening(hands-free)" << false;
        // The press at 9000 ends the dictation, and its release at 9100 must add nothing to the
        // log.
        QTest::newRow("a press in hands-free stops it")
            << ralt << true << QStringList{"A+ralt@1000", "A-ralt@1100", "A+ralt@1250",
                                           "A-ralt@1350", "A+ralt@9000", "A-ralt@9100"}
            << QStringList{"begin", "end"} << "processing" << false;
        // No key event follows the tap, so the cancel has to come from a timer, which the 400 ms
        // step on the rig's clock sets off.
        QTest::newRow("a lone tap is cancelled once the double-tap window passes")
            << ralt << true << QStringList{"A+ralt@1000", "A-ralt@1100", "wait 400"}
            << QStringList{"begin", "abort"} << "idle" << false;
        // The gap from release to press is 500 ms and there is no wait step, so the late press
        // itself must cancel the first tap before it begins a new dictation.
        QTest::newRow("a second tap after the window starts afresh")
            << ralt << true << QStringList{"A+ralt@1000", "A-ralt@1100", "A+ralt@1600", "A-ralt@2400"}
            << QStringList{"begin", "abort", "begin", "end"} << "processing" << false;
        // The repeats fall where a second press would count as a double tap. They must be dropped,
        // leaving one hold of 900 ms.
        QTest::newRow("auto-repeat of the held trigger is no second tap")
            << ralt << true << QStringList{"A+ralt@1000", "A=ralt@1250", "A=ralt@1280", "A-ralt@1900"}
            << QStringList{"begin", "end"} << "processing" << false;
        QTest::newRow("Control held before the trigger asks")
            << ralt << false << QStringList{"A+lctrl@900", "A+ralt@1000", "A-ralt@1800", "A-lctrl@1900"}
            << QStringList{"begin", "end"} << "processing" << true;
        // Ask mode sticks: Control is up again at 1150, long before the trigger is released, and
        // the dictation still ends as a question.
        QTest::newRow("Control pressed while the trigger is held asks")
            << ralt << false << QStringList{"A+ralt@1000", "A+rctrl@1100", "A-rctrl@1150", "A-ralt@1800"}
            << QStringList{"begin", "end"} << "processing" << true;
        QTest::newRow("Control on another keyboard asks too")
            << ralt << false << QStringList{"plug B", "B+lctrl@900", "A+ralt@1000", "A-ralt@1800"}
            << QStringList{"begin", "end"} << "processing" << true;
        // Another key pressed while the trigger is down means a shortcut, so the dictation is
        // aborted; the release at 1200 has nothing left to end.
        QTest::newRow("a shortcut typed with right Super cancels")
            << TriggerKey::rightCommand << false
            << QStringList{"A+rmeta@1000", "A+c@1100", "A-c@1150", "A-rmeta@1200"}
            << QStringList{"begin", "abort"} << "idle" << false;
        QTest::newRow("Menu stands in for fn")
            << TriggerKey::fn << false << QStringList{"A+menu@1000", "A-menu@1500"}
            << QStringList{"begin", "end"} << "processing" << false;
        // Both Alt keys set the same flag, so the trigger must be told apart by its key code, 58
        // for the left and 61 for the right.
        QTest::newRow("left Alt is not the trigger")
            << ralt << false << QStringList{"A+lalt@1000", "A-lalt@1800"} << QStringList{} << "idle" << false;
        // B still holds right Alt, so the flag stays set after A lets go and the dictation keeps
        // listening.
        QTest::newRow("right Alt let go on one keyboard while another holds it is no release")
            << ralt << false << QStringList{"plug B", "A+ralt@1000", "B+ralt@1100", "A-ralt@1200"}
            << QStringList{"begin"} << "listening(held)" << false;
        // After Escape, the release at 1800 would otherwise count as an 800 ms hold; the log must
        // show no "end".
        QTest::newRow("Escape cancels a held dictation")
            << ralt << false << QStringList{"A+ralt@1000", "A+esc@1700", "A-esc@1750", "A-ralt@1800"}
            << QStringList{"begin", "abort"} << "idle" << false;
        // The release caused by an unplug has no time, so the length of the hold has to come from
        // the clock. This row and the next differ in the wait alone: 500 ms ends the dictation,
        // 100 ms cancels it.
        QTest::newRow("a keyboard unplugged mid-hold ends the dictation")
            << ralt << false << QStringList{"A+ralt@1000", "wait 500", "unplug A"}
            << QStringList{"begin", "end"} << "processing" << false;
        QTest::newRow("a keyboard unplugged during a short tap cancels it")
            << ralt << false << QStringList{"A+ralt@1000", "wait 100", "unplug A"}
            << QStringList{"begin", "abort"} << "idle" << false;
        QTest::newRow("a keyboard plugged in later dictates")
            << ralt << false << QStringList{"plug B", "B+ralt@1000", "B-ralt@1600"}
            << QStringList{"begin", "end"} << "processing" << false;
        QTest::newRow("a release lost in a full buffer still ends the hold")
            << ralt << false << QStringList{"A+ralt@1000", "A~ralt-@1700"} << QStringList{"begin", "end"}
            << "processing" << false;
    }

    void dictation() {
        QFETCH(TriggerKey, trigger);
        QFETCH(bool, doubleTap);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, session);
        QFETCH(QString, phase);
        QFETCH(bool, askMode);

        // Declaration order is lifetime order in reverse: the rig goes first, then the monitor,
        // the tap and last the keyboards, each after whatever uses it.
        Keyboards keyboards;
        keyboards.plug("eventA");
        EvdevKeyboardTap tap(keyboards.dir.path(), keyboards.opener());
        HotkeyMonitor monitor(&tap, [trigger] { return trigger; }); // outlives the controller
        ControllerRig rig(4242);
        rig.prefs.setHandsFreeDoubleTap(doubleTap);
        // The controller is wired to the monitor before install() starts the flow of keys, so no
        // event can arrive without a receiver.
        rig.controller.setUp(monitor);
        QVERIFY(monitor.install());

        for (const QString& step : steps) {
            // Moves the rig's clock at once, without sleeping, so rows with long waits stay quick
            // and exact.
            if (step.startsWith(u"wait "))
                rig.clock.advance(std::chrono::milliseconds(step.mid(5).toInt()));
            else
                play(keyboards, tap, step);
            if (QTest::currentTestFailed())
                return;
        }
        // Compared without retrying: once the last step returns, the log, phase and ask mode must
        // already be final.
        QCOMPARE(rig.session.log, session);
        QCOMPARE(phaseText(rig.controller.phase()), phase);
        QCOMPARE(rig.controller.askMode(), askMode);
    }

    // What the permission rows read: the state, why, and the step that fixes it.
    void status_data() {
        QTest::addColumn<QStringList>("nodes"); // name=kind: keyboard, denied, mouse
        QTest::addColumn<KeyboardAccess::State>("state");
        QTest::addColumn<int>("keyboards");

        using S = KeyboardAccess::State;
        QTest::newRow("no nodes") << QStringList{} << S::noKeyboards << 0;
        QTest::newRow("only a mouse") << QStringList{"event0=mouse"} << S::noKeyboards << 0;
        // A refused node outranks the mouse beside it: the state has to be noPermission, since
        // that is the one the user can fix.
        QTest::newRow("a keyboard this user may not read")
            << QStringList{"event0=mouse", "event1=denied"} << S::noPermission << 0;
        // One readable keyboard is enough for works; the refused one is not counted.
        QTest::newRow("one keyboard readable beside one that is not")
            << QStringList{"event1=denied", "event2=keyboard"} << S::works << 1;
        // Both nodes have live recordings and would open if asked, so a count of zero proves they
        // were passed over by name.
        QTest::newRow("nodes other than event* are left alone")
            << QStringList{"mouse0=keyboard", "js0=keyboard"} << S::noKeyboards << 0;
    }

    void status() {
        QFETCH(QStringList, nodes);
        QFETCH(KeyboardAccess::State, state);
        QFETCH(int, keyboards);
        // Called folder because the fetched int column already takes the name keyboards.
        Keyboards folder;
        for (const QString& node : nodes) {
            const QString name = node.section(u'=', 0, 0), kind = node.section(u'=', 1);
            if (kind == u"keyboard") {
                folder.plug(name);
                continue;
            }
            // The entry is set before the node exists, so the opener never sees the node without
            // its kind. Any word other than "denied" is treated as a device that is no keyboard.
            folder.kinds[name] = kind == u"denied" ? EvdevKeyboard::OpenError::noPermission
                                                   : EvdevKeyboard::OpenError::notAKeyboard;
            folder.makeNode(name);
        }
        EvdevKeyboardTap tap(folder.dir.path(), folder.opener());
        QCOMPARE(tap.status().state, state);
        QCOMPARE(tap.keyboardCount(), keyboards);
        QVERIFY(!folder.opened.contains("mouse0") && !folder.opened.contains("js0"));
        // A working state leaves nothing to explain, so both texts are empty. Otherwise the reason
        // must name the folder that was searched, and a command is offered for missing permission
        // but not for missing keyboards.
        if (state == KeyboardAccess::State::works) {
            QVERIFY(tap.status().reason.isEmpty());
            QVERIFY(tap.status().fix.isEmpty());
        } else {
            QVERIFY(tap.status().reason.contains(folder.dir.path()));
            QCOMPARE(tap.status().fix, state == KeyboardAccess::State::noPermission
                                           ? "sudo usermod -aG input $USER, then log in again."
                                           : "");
        }
        QVERIFY(!tap.status().requestFixes);
    }

    // Follows one tap through four states: refused, readable, unplugged, and replaced by a node
    // under a new name. The counter checks that each move is announced once, with no call at
    // registration.
    void statusFollowsTheKeyboards() {
        Keyboards keyboards;
        keyboards.kinds["event0"] = EvdevKeyboard::OpenError::noPermission;
        keyboards.plug("event0");
        EvdevKeyboardTap tap(keyboards.dir.path(), keyboards.opener());
        QObject context;
        int changes = 0;
        tap.watch(&context, [&changes] { ++changes; });
        QCOMPARE(tap.status().state, KeyboardAccess::State::noPermission);
        QVERIFY(tap.install([](KeyEventType, const KeyEvent&) { return false; }));

        // The node's rights change (udev sets them after making it): it is opened then.
        keyboards.kinds.erase("event0");
        // Erasing the kinds entry tells the tap nothing; the change of file permissions is what
        // makes it try again. The entry must be gone by then, or the retry would be refused too.
        QVERIFY(
            QFile::setPermissions(keyboards.dir.filePath("event0"), QFile::ReadOwner | QFile::WriteOwner));
        QTRY_COMPARE(tap.status().state, KeyboardAccess::State::works);
        QCOMPARE(changes, 1);

        keyboards.unplug("event0");
        QTRY_COMPARE(tap.status().state, KeyboardAccess::State::noKeyboards);
        QCOMPARE(changes, 2);

        // event5 did not exist when the tap was made, so this shows that new names are picked up
        // and not just known ones retried.
        keyboards.plug("event5");
        QTRY_COMPARE(tap.status().state, KeyboardAccess::State::works);
        QCOMPARE(changes, 3);
    }

    void aMissingFolderHasNoKeyboards() {
        QTemporaryDir dir;
        // The folder "input" is never created inside the temporary one. The lambda names its
        // return type through unique_ptr<EvdevKeyboard>(), because a bare nullptr would not deduce
        // to it.
        EvdevKeyboardTap tap(dir.filePath("input"), [](const QString&, EvdevKeyboard::OpenError& error) {
            error = EvdevKeyboard::OpenError::unreadable;
            return std::unique_ptr<EvdevKeyboard>();
        });
        QCOMPARE(tap.status().state, KeyboardAccess::State::noKeyboards);
        // Nothing can be followed there: the monitor is told, and asks again later.
        QVERIFY(!tap.install([](KeyEventType, const KeyEvent&) { return false; }));
    }

    // libevdev's own opening, on what this machine has: nodes that are no keyboards.
    void openingWhatIsNoKeyboard_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<EvdevKeyboard::OpenError>("error");
        // These rows use the real open(). A plain file and /dev/null can both be opened for
        // reading but do not answer as input devices, which is a different error from a path that
        // does not exist.
        QTest::newRow("a plain file")
            << QString(TALVO_SOURCE_DIR "/README.md") << EvdevKeyboard::OpenError::notAKeyboard;
        QTest::newRow("a device that is no input device")
            << QString("/dev/null") << EvdevKeyboard::OpenError::notAKeyboard;
        QTest::newRow("a node that is gone")
            << QString("/nonexistent/event0") << EvdevKeyboard::OpenError::unreadable;
    }

    void openingWhatIsNoKeyboard() {
        QFETCH(QString, path);
        QFETCH(EvdevKeyboard::OpenError, error);
        // Starts as none, so an open() that fails without setting its error is caught by the
        // comparison.
        auto found = EvdevKeyboard::OpenError::none;
        QVERIFY(!EvdevKeyboard::open(path, found));
        QCOMPARE(found, error);
    }
};

// Runs on a QCoreApplication: the QTRY checks need its event loop, but no display is needed.
QTEST_GUILESS_MAIN(TestEvdevKeyboard)
#include "tst_evdevkeyboard.moc"
