// The Wayland ports' own logic, without a compositor: which kind of session the variables and the
// probes make, what the uinput keyboard writes for a paste, which way of typing is used, which way the
// trigger key is watched, and what the permission probe and the Accessibility row make of the key
// ports' states.

#include "model/Permissions.h"
#include "platform/linux/DesktopSession.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "platform/linux/TriggerBackend.h"
#include "platform/linux/UinputPasteKeys.h"
#include "platform/linux/WaylandDesktopInput.h"
#include "ui/settings/PermissionSettings.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;

namespace {

using Kind = DesktopSession::Kind;
using Env = QHash<QByteArray, QByteArray>;
using Compositor = DesktopSession::Compositor;

// What uinput receives: each event as "type code value".
class RecordingUinput : public UinputDevice {
public:
    // Set this before the device is handed over; create() returns it, so false stands for a device
    // that cannot be made.
    bool creatable = true;
    QList<unsigned> keys;
    QStringList events;

    // Keeps the offered key codes even when creation is refused.
    bool create(const QList<unsigned>& offered) override {
        keys = offered;
        return creatable;
    }
    // Flattens each batch into the one list, so tests see the order of events but not how they
    // were split into writes. It reports success every time; a failing write is not covered here.
    bool write(const input_event* written, size_t count) override {
        for (size_t i = 0; i < count; ++i)
            events
                << QStringLiteral("%1 %2 %3").arg(written[i].type).arg(written[i].code).arg(written[i].value);
        return true;
    }
};

// A way of typing with a fixed status that records what it is asked to do. The lists and counters
// are public so that a test can tell which of several ways was chosen.
class FakeWay : public PasteKeys {
public:
    // `asks` is what request() will return: true for a way that has something to ask the user,
    // false for one that has not.
    FakeWay(InputBackendStatus status, bool asks = false) : m_status(std::move(status)), m_asks(asks) {}
    InputBackendStatus status() const override { return m_status; }
    void postPaste(bool terminal) override { pastes << terminal; }
    // The call is counted even when the answer is false, so a test can also show that a way was
    // passed over.
    bool request() override {
        ++requests;
        return m_asks;
    }
    QList<bool> pastes;
    int requests = 0;

private:
    InputBackendStatus m_status;
    bool m_asks;
};

// The three fields are whether it works, the problem and the fix; a working way has neither text.
const InputBackendStatus works{true, {}, {}};

using AccessState = KeyboardAccess::State;
using AccessStatus = KeyboardAccess::Status;

// A trigger tap's account as the portal's or the kernel's keyboards' would give it.
class FakeAccess : public QObject, public KeyboardAccess {
    Q_OBJECT
public:
    // Assigning this directly notifies nobody, which suits the state before anything watches. Use
    // change() once there are watchers.
    AccessStatus current;
    int requests = 0;

    Status status() const override { return current; }
    QString boundTrigger() const override { return {}; }
    void requestAccess() override { ++requests; }
    // The connection is tied to `context`: Qt drops it when that object is destroyed, so the
    // callback cannot outlive what it refers to.
    void watch(QObject* context, std::function<void()> changed) override {
        connect(this, &FakeAccess::changed, context, std::move(changed));
    }
    // The status is stored before the signal goes out, because the watchers run inside emit and
    // read status() again.
    void change(AccessStatus status) {
        current = std::move(status);
        emit changed();
    }

signals:
    void changed();
};

const QString allowShortcut = "Allow Talvo's request for the dictation shortcut.";
const QString joinInput = "sudo usermod -aG input $USER, then log in again.";
// The fields are the state, the reason, the fix and a flag. The reason and the fix are kept apart,
// as the row joins them with a space while other rows show the fix after a different sentence.
const AccessStatus unreadable{AccessState::noPermission, "Talvo may not read the keyboards in /dev/input.",
                              joinInput, false};
const AccessStatus noKeyboards{AccessState::noKeyboards, "No keyboard was found in /dev/input.", {}, false};

} // namespace

// QTest keeps column values in QVariant, so these types must be known to the meta-type system
// before addColumn and QFETCH can use them. The macro has to stand outside the namespace.
Q_DECLARE_METATYPE(TriggerBackend)
Q_DECLARE_METATYPE(std::optional<KeyboardAccess::Status>)

class WaylandPortsTest : public QObject {
    Q_OBJECT

private slots:
    void session_data() {
        // Each row gives the variables and what the two probes answer, then the expected session.
        // The enums travel as int, so they need no meta-type declaration of their own.
        QTest::addColumn<Env>("environment");
        QTest::addColumn<bool>("waylandAnswers");
        QTest::addColumn<bool>("xAnswers");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("compositor");
        QTest::addColumn<bool>("hasX");
        QTest::newRow("X11 session") << Env{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}} << false << true
                                     << int(Kind::x11) << int(Compositor::unknown) << true;
        // Both probes answer here, so the session type decides: x11 wins over a Wayland socket
        // that is really there, and the compositor stays unknown.
        QTest::newRow("X11 session with a stray Wayland socket")
            << Env{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}} << true
            << true << int(Kind::x11) << int(Compositor::unknown) << true;
        // The desktop variable may hold a list separated by colons; GNOME has to be found though
        // it is the second entry.
        QTest::newRow("GNOME with XWayland")
            << Env{{"XDG_SESSION_TYPE", "wayland"},
                   {"WAYLAND_DISPLAY", "wayland-0"},
                   {"DISPLAY", ":0"},
                   {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}
            << true << true << int(Kind::wayland) << int(Compositor::gnome) << true;
        QTest::newRow("KDE Plasma without XWayland")
            << Env{{"XDG_SESSION_TYPE", "wayland"},
                   {"WAYLAND_DISPLAY", "wayland-0"},
                   {"XDG_CURRENT_DESKTOP", "KDE"}}
            << true << false << int(Kind::wayland) << int(Compositor::kde) << false;
        // Neither the session type nor the desktop is named. The answering display makes it
        // Wayland and SWAYSOCK alone makes it wlroots; the display is given as a full path, not a
        // bare name.
        QTest::newRow("sway known by its socket alone")
            << Env{{"WAYLAND_DISPLAY", "/run/user/1000/wayland-1"},
                   {"DISPLAY", ":1"},
                   {"SWAYSOCK", "/run/sway.sock"}}
            << true << true << int(Kind::wayland) << int(Compositor::wlroots) << true;
        // The named session type is not enough: with no answer from the compositor the result
        // falls back to x11, because the X display does answer.
        QTest::newRow("Wayland named but its compositor gone, XWayland still up")
            << Env{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}
            << false << true << int(Kind::x11) << int(Compositor::unknown) << true;
        // A variable by itself proves nothing; without an answer there is no X display and no
        // session kind.
        QTest::newRow("an X display named that does not answer")
            << Env{{"DISPLAY", ":9"}} << false << false << int(Kind::none) << int(Compositor::unknown)
            << false;
        QTest::newRow("nothing at all")
            << Env{} << false << false << int(Kind::none) << int(Compositor::unknown) << false;
    }
    void session() {
        QFETCH(Env, environment);
        QFETCH(bool, waylandAnswers);
        QFETCH(bool, xAnswers);
        QFETCH(int, kind);
        QFETCH(int, compositor);
        QFETCH(bool, hasX);
        // The environment and both probes are passed in as functions, so the machine's own session
        // has no influence. A variable missing from the hash reads as an empty QByteArray.
        const DesktopSession session =
            DesktopSession::detect([&](const char* name) { return environment.value(name); },
                                   [&] { return waylandAnswers; }, [&] { return xAnswers; });
        QCOMPARE(int(session.kind), kind);
        QCOMPARE(int(session.compositor), compositor);
        QCOMPARE(session.hasXDisplay, hasX);
    }

    // In a Wayland session: the portal's shortcuts where offered, else the kernel's keyboards where
    // one can be read, else XWayland's keys; the keyboards are not opened when the portal serves.
    void triggerBackend_data() {
        QTest::addColumn<bool>("hasX");
        QTest::addColumn<bool>("portalOffers");
        QTest::addColumn<bool>("keyboardsReadable");
        QTest::addColumn<TriggerBackend>("backend");
        // Whether the keyboards should be looked at, which is a separate matter from whether one
        // is readable: in the first row one is readable, yet nobody may look.
        QTest::addColumn<bool>("keyboardsAsked");
        QTest::newRow("KDE Plasma: the portal binds the shortcut, though keyboards could be read")
            << true << true << true << TriggerBackend::portalShortcuts << false;
        QTest::newRow("KDE Plasma without XWayland: the portal")
            << false << true << false << TriggerBackend::portalShortcuts << false;
        QTest::newRow("GNOME 43: no shortcuts, the user in the input group")
            << true << false << true << TriggerBackend::evdev << true;
        QTest::newRow("sway without XWayland, the user in the input group")
            << false << false << true << TriggerBackend::evdev << true;
        QTest::newRow("GNOME 43 or sway: no shortcuts, no readable keyboard, XWayland")
            << true << false << false << TriggerBackend::xwayland << true;
        QTest::newRow("sway without XWayland and without a readable keyboard")
            << false << false << false << TriggerBackend::none << true;
    }
    void triggerBackend() {
        QFETCH(bool, hasX);
        QFETCH(bool, portalOffers);
        QFETCH(bool, keyboardsReadable);
        QFETCH(TriggerBackend, backend);
        QFETCH(bool, keyboardsAsked);
        // The desktops in the row names are only illustrations: the compositor is unknown in each
        // row, so the choice has to come from the X display and the two answers.
        DesktopSession session{Kind::wayland, Compositor::unknown, hasX};
        int portalAsked = 0;
        int keyboardsLooked = 0;
        const TriggerBackend chosen = chooseTriggerBackend(
            session,
            [&] {
                ++portalAsked;
                return portalOffers;
            },
            [&] {
                ++keyboardsLooked;
                return keyboardsReadable;
            });
        QCOMPARE(chosen, backend);
        // The portal is asked exactly once in each row, whatever it answers, and the keyboards
        // once at most. The counters would show a repeated or needless probe that the chosen
        // backend alone would hide.
        QCOMPARE(portalAsked, 1);
        QCOMPARE(keyboardsLooked, keyboardsAsked ? 1 : 0);
    }

    // The Accessibility row on Wayland as the tap's state and the paste make it: what it says, whether
    // the trigger monitor is armed, and what "Allow" asks.
    void triggerRow_data() {
        QTest::addColumn<TriggerBackend>("backend");
        QTest::addColumn<AccessStatus>("tap");
        // What a look at the kernel's keyboards found, for the backends without a tap. It can add
        // a fix to the row's text; an empty optional means no one looked.
        QTest::addColumn<std::optional<AccessStatus>>("keyboards");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("armed");
        // How often pressing Allow should reach the tap. The expected number of paste requests is
        // worked out from it in the test.
        QTest::addColumn<int>("tapRequests");
        // The flag at the end is true for this status and the refused one, the two whose rows
        // expect Allow to reach the tap. The other tap statuses carry false and their rows expect
        // 0.
        const AccessStatus notAsked{AccessState::notRequested,
                                    "Talvo has not asked the desktop for its dictation shortcut yet.",
                                    allowShortcut, true};
        const AccessStatus refused{AccessState::refused, "The dictation shortcut was not allowed.",
                                   allowShortcut, true};
        const AccessStatus waiting{
            AccessState::waiting, "Waiting for the desktop to allow the dictation shortcut.", {}, false};
        const AccessStatus missing{AccessState::portalMissing, "The desktop portal stopped.", {}, false};
        const AccessStatus working{AccessState::works, {}, {}, false};
        const std::optional<AccessStatus> notLooked;
        QTest::newRow("portal: not asked yet") << TriggerBackend::portalShortcuts << notAsked << notLooked
                                               << true << notAsked.reason + ' ' + allowShortcut << true << 1;
        // Both halves fail here, but the text names only the shortcut and one press of Allow asks
        // only for the shortcut: 1 tap request and 0 paste requests.
        QTest::newRow("portal: refused, the paste refused too: the shortcut first")
            << TriggerBackend::portalShortcuts << refused << notLooked << false
            << refused.reason + ' ' + allowShortcut << true << 1;
        // With the dialog already open the tap must not be asked again. The row is still not
        // granted, so the press goes on to the paste request, even though the paste works.
        QTest::newRow("portal: its dialog is open")
            << TriggerBackend::portalShortcuts << waiting << notLooked << true << waiting.reason << true << 0;
        QTest::newRow("portal: stopped")
            << TriggerBackend::portalShortcuts << missing << notLooked << true << missing.reason << true << 0;
        // The tap works, so the paste's own problem and fix fill the row, and Allow goes to the
        // paste.
        QTest::newRow("portal: bound, the paste not allowed yet")
            << TriggerBackend::portalShortcuts << working << notLooked << false
            << QString("Talvo may not type yet. Press Allow.") << true << 0;
        // Both halves work, so the row is granted: it shows its ordinary description and Allow
        // asks nothing of either side.
        QTest::newRow("keyboards: read")
            << TriggerBackend::evdev << working << notLooked << true
            << QString("To notice the dictation key and type into other apps.") << true << 0;
        QTest::newRow("keyboards: the last one unplugged")
            << TriggerBackend::evdev << noKeyboards << notLooked << true << noKeyboards.reason << true << 0;
        // The keyboards' reason is left out and only their fix is added, since the row already
        // says where the key does work.
        QTest::newRow("XWayland: keyboards there but unreadable")
            << TriggerBackend::xwayland << AccessStatus{} << std::optional(unreadable) << true
            << "The dictation key works only in X11 windows here. " + joinInput << true << 0;
        // This status has no fix, so the sentence stands alone, without a trailing space.
        QTest::newRow("XWayland: no keyboard to read")
            << TriggerBackend::xwayland << AccessStatus{} << std::optional(noKeyboards) << true
            << QString("The dictation key works only in X11 windows here.") << true << 0;
        // The only backend here that leaves the monitor unarmed: no source of keys exists, so
        // installing it would achieve nothing.
        QTest::newRow("nothing sees the key")
            << TriggerBackend::none << AccessStatus{} << std::optional(unreadable) << true
            << "Talvo cannot see the dictation key on this desktop. " + joinInput << false << 0;
    }
    void triggerRow() {
        QFETCH(TriggerBackend, backend);
        QFETCH(AccessStatus, tap);
        QFETCH(std::optional<AccessStatus>, keyboards);
        QFETCH(bool, paste);
        QFETCH(QString, detail);
        QFETCH(bool, armed);
        QFETCH(int, tapRequests);
        // Only these two backends have a tap with a state of its own. For the others the probe
        // gets a null access and the row rests on `keyboards`.
        const bool tapped = backend == TriggerBackend::portalShortcuts || backend == TriggerBackend::evdev;
        FakeAccess access;
        access.current = tap;
        int pasteRequests = 0;
        // The lambdas capture by reference, so the probe reads `paste` afresh at each query and
        // each paste request is counted. The increment makes the request return true.
        LinuxPermissionProbe probe(nullptr, {},
                                   waylandKeys(
                                       backend, tapped ? &access : nullptr, keyboards,
                                       [&] {
                                           return paste ? works
                                                        : InputBackendStatus{false, "Talvo may not type yet.",
                                                                             "Press Allow."};
                                       },
                                       [&] { return ++pasteRequests > 0; }));
        int installs = 0;
        Permissions permissions(probe, [&] { ++installs; });
        // Does what the program must do for the row to keep up: a change in the tap refreshes the
        // permissions. `permissions` is the context, and as it is declared after `access` it is
        // destroyed first, which ends the connection.
        access.watch(&permissions, [&] { permissions.refreshPermissions(); });
        PermissionRowsModel rows({&permissions, {}, nullptr}, PermissionRowsModel::settingsRows());
        const QModelIndex row = rows.index(1);
        // The row needs both halves: a working tap with a refused paste is not granted.
        const bool granted = tap.state == AccessState::works && paste;
        QCOMPARE(rows.data(row, PermissionRowsModel::GrantedRole).toBool(), granted);
        QCOMPARE(rows.data(row, PermissionRowsModel::DetailRole).toString(), detail);
        // Checked before any change to the tap, so it shows what the initial state alone arms. A
        // portal shortcut that is refused or still waiting arms the monitor all the same.
        QCOMPARE(installs > 0, armed);

        rows.request(1);
        QCOMPARE(access.requests, tapRequests);
        // One press asks one side at most. Refused shortcut: tap 1, paste 0. Open dialog: tap 0,
        // paste 1. Already granted: 0 and 0.
        QCOMPARE(pasteRequests, granted || tapRequests > 0 ? 0 : 1);
        if (!tapped)
            return;

        // The row follows the tap at once, not at the next poll.
        QSignalSpy rowChanged(&rows, &QAbstractItemModel::dataChanged);
        access.change(AccessStatus{AccessState::works, {}, {}, false});
        QCOMPARE(rows.data(row, PermissionRowsModel::GrantedRole).toBool(), paste);
        // A tap that worked already gives the row nothing new, so no dataChanged may appear; from
        // any other state at least one must. The refused row, for example, changes its text even
        // though the missing paste keeps it ungranted.
        QCOMPARE(rowChanged.isEmpty(), tap.state == AccessState::works);
        // Losing the keyboards takes the grant back, and the tap's reason with its fix replaces
        // whatever the row said before, including a paste problem.
        access.change(unreadable);
        QVERIFY(!rows.data(row, PermissionRowsModel::GrantedRole).toBool());
        QCOMPARE(rows.data(row, PermissionRowsModel::DetailRole).toString(),
                 unreadable.reason + ' ' + joinInput);
    }

    void uinputPaste_data() {
        QTest::addColumn<bool>("terminal");
        // The expected events are in the form RecordingUinput writes, so "1 29 1" is Control going
        // down and "1 29 0" is Control coming up.
        QTest::addColumn<QStringList>("events");
        // EV_KEY 1, EV_SYN 0; Control 29, Shift 42, V 47: a report after each change.
        QTest::newRow("Control+V") << false << QStringList{"1 29 1", "0 0 0", "1 47 1", "0 0 0",
                                                           "1 47 0", "0 0 0", "1 29 0", "0 0 0"};
        // Keys are released in the reverse order of pressing, so V is pressed and released while
        // both modifiers are held.
        QTest::newRow("Control+Shift+V for a terminal")
            << true << QStringList{"1 29 1", "0 0 0", "1 42 1", "0 0 0", "1 47 1", "0 0 0",
                                   "1 47 0", "0 0 0", "1 42 0", "0 0 0", "1 29 0", "0 0 0"};
    }
    void uinputPaste() {
        QFETCH(bool, terminal);
        QFETCH(QStringList, events);
        auto device = std::make_unique<RecordingUinput>();
        // Taken before the move, since `device` is null afterwards. The reference is good only as
        // long as `keys` keeps the recorder alive.
        RecordingUinput& recorded = *device;
        UinputPasteKeys keys(std::move(device));
        QVERIFY(keys.status().works);
        // The keys are announced once, when the device is made, before it is known which paste
        // will be wanted; Shift is therefore among them in both rows.
        QCOMPARE(recorded.keys, (QList<unsigned>{29, 42, 47}));
        keys.postPaste(terminal);
        QCOMPARE(recorded.events, events);
    }

    void uinputRefusedSaysHowToAllowIt() {
        auto device = std::make_unique<RecordingUinput>();
        device->creatable = false;
        RecordingUinput& recorded = *device;
        UinputPasteKeys keys(std::move(device));
        const InputBackendStatus status = keys.status();
        QVERIFY(!status.works);
        QVERIFY(status.problem.contains("/dev/uinput"));
        QVERIFY(status.fix.contains("udev rule"));
        // Posting after a refusal must be harmless: nothing may be written to a device that was
        // never created.
        keys.postPaste(false);
        QVERIFY(recorded.events.isEmpty());
    }

    void realUinputWithoutDeviceDoesNotWork() {
        // Uses the real opener with a path that does not exist, so the outcome does not depend on
        // the rights or the uinput module of the test machine.
        UinputPasteKeys keys(openUinput(QStringLiteral("/nonexistent/uinput")));
        QVERIFY(!keys.status().works);
    }

    void theFirstWayThatWorksTypes() {
        const InputBackendStatus refused{false, "Not allowed yet.", "Press Allow."};
        std::vector<std::unique_ptr<PasteKeys>> ways;
        // Refused but able to ask, as a portal is before the user allows it. It comes first, so
        // the test can tell the choice for typing from the choice for asking.
        ways.push_back(std::make_unique<FakeWay>(refused, true));
        ways.push_back(std::make_unique<FakeWay>(works));
        ways.push_back(std::make_unique<FakeWay>(works));
        // The fakes are owned by the vector, which is about to be moved into `input`. These plain
        // pointers stay valid because moving the vector does not move the objects it points to.
        auto* portal = static_cast<FakeWay*>(ways[0].get());
        auto* second = static_cast<FakeWay*>(ways[1].get());
        auto* third = static_cast<FakeWay*>(ways[2].get());
        WaylandDesktopInput input(std::move(ways));
        QVERIFY(input.status().works);
        input.postPaste(true);
        QVERIFY(portal->pastes.isEmpty());
        // Exactly one paste, with the terminal flag passed on unchanged. The third way works too
        // but must not be used, or the text would be pasted twice.
        QCOMPARE(second->pastes, QList<bool>{true});
        QVERIFY(third->pastes.isEmpty());
        // A way that can type does not make it possible to bring another window forward, so
        // activate() reports false.
        QVERIFY(!input.activate(RunningApplication{42, "Editor", {}}));
        // "Allow" goes to the first way that has something to ask.
        QVERIFY(input.request());
        // Asking follows a different rule from typing: the first way is asked though the second
        // already works, and the search ends there because it returned true.
        QCOMPARE(portal->requests, 1);
        QCOMPARE(second->requests, 0);
    }

    void noWayWorksGivesTheFirstFix() {
        const InputBackendStatus noKeyboard{false, "No virtual keyboard.", {}};
        const InputBackendStatus noUinput{false, "No uinput.", "Install the udev rule."};
        std::vector<std::unique_ptr<PasteKeys>> ways;
        ways.push_back(std::make_unique<FakeWay>(noKeyboard));
        ways.push_back(std::make_unique<FakeWay>(noUinput));
        auto* first = static_cast<FakeWay*>(ways[0].get());
        WaylandDesktopInput input(std::move(ways));
        // The first way has a problem but no fix, so the second is reported: a status that tells
        // the user what to do is preferred over an earlier one that does not.
        QCOMPARE(input.status(), noUinput);
        input.postPaste(false);
        QVERIFY(first->pastes.isEmpty());
        // Neither fake has anything to ask, so the result is false.
        QVERIFY(!input.request());
        // With no ways at all the status must still be usable, and must say that typing does not
        // work.
        QVERIFY(!WaylandDesktopInput({}).status().works);
    }

    void probeOnWayland_data() {
        QTest::addColumn<bool>("trigger");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<bool>("trusted");
        // The text is the problem and its fix joined by a space; it is empty when both halves
        // work.
        QTest::addColumn<QString>("problem");
        QTest::newRow("both work") << true << true << true << QString();
        QTest::newRow("no trigger")
            << false << true << false
            << QString("Cannot read keyboards. sudo usermod -aG input $USER, then log in again.");
        QTest::newRow("no paste") << true << false << false
                                  << QString("Talvo may not type yet. Press Allow, then allow the request.");
        // Only one problem is shown at a time. The paste's text appears once the key is no longer
        // in the way, as in the row before.
        QTest::newRow("neither: the key first")
            << false << false << false
            << QString("Cannot read keyboards. sudo usermod -aG input $USER, "
                       "then log in again.");
    }
    void probeOnWayland() {
        QFETCH(bool, trigger);
        QFETCH(bool, paste);
        QFETCH(bool, trusted);
        QFETCH(QString, problem);
        int requests = 0;
        LinuxPermissionProbe probe(
            nullptr, {},
            LinuxPermissionProbe::WaylandKeys{
                [&] {
                    return trigger ? works
                                   : InputBackendStatus{false, "Cannot read keyboards.",
                                                        "sudo usermod -aG input $USER, then log in again."};
                },
                [&] {
                    return paste ? works
                                 : InputBackendStatus{false, "Talvo may not type yet.",
                                                      "Press Allow, then allow the request."};
                },
                [&] { return ++requests > 0; }});
        QCOMPARE(probe.accessibilityTrusted(), trusted);
        // Watching depends on the trigger alone and posting on the paste alone, while trust needs
        // both. A row with one half working shows that neither answer leaks into the other.
        QCOMPARE(probe.canWatchKeys(), trigger);
        LinuxPermissionProbe withXWayland(
            nullptr, {},
            LinuxPermissionProbe::WaylandKeys{
                [&] { return InputBackendStatus{}; }, [] { return works; }, {}, true});
        // XWayland's keys arm the monitor, but the key is not seen everywhere: not granted.
        QVERIFY(withXWayland.canWatchKeys());
        QVERIFY(!withXWayland.accessibilityTrusted());
        QCOMPARE(probe.canPostKeys(), paste);
        QCOMPARE(probe.accessibilityProblem(), problem);
        // "Allow" on Accessibility asks the desktop instead of opening a settings page.
        QVERIFY(probe.openSettings(
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
        // The request is made once in each row, also where both halves already work:
        // openSettings() does not check the state first.
        QCOMPARE(requests, 1);
    }
};

// Runs on QCoreApplication, so these tests need no display or compositor.
QTEST_GUILESS_MAIN(WaylandPortsTest)
#include "tst_waylandports.moc"
