#pragma once

// The port through which the trigger-key monitor sees every key event of the desktop. Events use the
// virtual key codes and event-flag masks below whatever the keyboard or the display server, so the
// monitor's logic never depends on either.

#include <QtGlobal>

#include <functional>
#include <optional>

namespace talvo {

enum class KeyEventType : int {
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    /// The desktop stopped delivering events because the handler was too slow, or by user input.
    tapDisabledByTimeout = -2,
    tapDisabledByUserInput = -1,
};

/// When a key changed, in milliseconds of the desktop's own clock, which wraps around; only the
/// difference of two such times means anything. None where the desktop does not say.
using KeyTime = std::optional<quint32>;

/// One key event: the key's virtual code, the modifier flags in force after the event, and when the
/// key changed (an event may be handled well after that when the program was busy).
struct KeyEvent {
    int keyCode = 0;
    quint64 flags = 0;
    KeyTime time = std::nullopt;
};

namespace keycode {
constexpr int returnKey = 36;
constexpr int escape = 53;
constexpr int rightCommand = 54;
constexpr int leftCommand = 55;
constexpr int leftShift = 56;
constexpr int capsLock = 57;
constexpr int leftOption = 58;
constexpr int leftControl = 59;
constexpr int rightShift = 60;
constexpr int rightOption = 61;
constexpr int rightControl = 62;
constexpr int fn = 63;
constexpr int keypadEnter = 76;
constexpr int globe = 179;
/// Keys without a code of their own get this base plus the display server's key number, so they
/// never collide with the codes above.
constexpr int otherBase = 0x10000;
/// The desktop's own dictation shortcut, where the desktop binds the key itself and tells only when
/// that shortcut goes down and up: it is the trigger, whatever key the user gave it. Held while
/// `keyflag::boundTrigger` is set.
constexpr int boundTrigger = 0x20000;
} // namespace keycode

namespace keyflag {
constexpr quint64 capsLock = 0x10000;
constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;
constexpr quint64 secondaryFn = 0x800000;
constexpr quint64 boundTrigger = 0x1000000;
} // namespace keyflag

class KeyboardTap {
public:
    /// Keys the tap can keep from the other applications.
    enum Grab : unsigned {
        fnKey = 1u << 0,
        escapeKey = 1u << 1,
        returnKeys = 1u << 2, // Return and keypad Enter
    };

    /// Receives each event on the main thread; answers whether the event is swallowed.
    using Handler = std::function<bool(KeyEventType, const KeyEvent&)>;

    virtual ~KeyboardTap() = default;

    /// Starts delivering the desktop's key events to `handler`. False when the desktop refuses; then
    /// nothing is kept and a later call may try again.
    virtual bool install(Handler handler) = 0;
    virtual bool isInstalled() const = 0;
    /// Delivers events again after the desktop disabled the tap.
    virtual void enable() = 0;
    /// Keeps exactly the keys of `grabs` (Grab bits) from the other applications from now on. Where a
    /// desktop decides per event instead, the handler's answer does the same job.
    virtual void setGrabs(unsigned grabs) = 0;
    /// The trigger key the user chose (its virtual code). A desktop that binds the trigger itself
    /// suggests this key when it asks the user; the others watch every key and ignore it.
    virtual void suggestTrigger(int keyCode) { (void)keyCode; }
    /// The keys of the last setGrabs (or retryGrabs) that the desktop refused to keep for us, because
    /// another program holds them (Grab bits); none where the desktop decides per event.
    virtual unsigned refusedGrabs() const { return 0; }
    /// Asks again for the keys kept now, as another program may have let them go.
    virtual void retryGrabs() {}
};

} // namespace talvo
