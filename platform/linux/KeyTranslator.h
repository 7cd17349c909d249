#pragma once

// Turns raw key presses and releases (the display server's key numbers, or the kernel's) into the key
// events of the keyboard port: modifiers become flag changes with the modifier flags computed from every
// key held, as a keyboard that reports flags would, so releasing one of two held Alt keys still leaves
// the Option flag set.

#include "platform/KeyboardTap.h"

#include <QList>

#include <array>
#include <vector>

namespace talvo {

class KeyTranslator {
public:
    enum class Role : quint8 {
        other,
        otherModifier,
        shiftLeft,
        shiftRight,
        controlLeft,
        controlRight,
        altLeft,
        altRight,
        superLeft,
        superRight,
        capsLock,
        fnKey, // the Menu key, and the Fn key where the keyboard reports one
        returnKey,
        keypadEnter,
        escape,
    };

    /// Key numbers run from 0 to `keyCount` - 1 (X11's are below 256).
    explicit KeyTranslator(int keyCount = 256);
    int keyCount() const { return int(m_roles.size()); }

    void setRole(int keycode, Role role);
    Role role(int keycode) const;
    /// The key numbers that play `role`.
    QList<int> keycodes(Role role) const;
    /// Forgets every role and every held key.
    void clear();

    /// Marks a key as held without reporting it (keys already down when watching starts).
    void setHeld(int keycode, bool held);
    quint64 flags() const;

    /// Translates one raw event into `type` and `event`; false when nothing is reported (the
    /// auto-repeat of a modifier, a key number out of range).
    bool translate(int keycode, bool press, bool repeat, KeyEventType& type, KeyEvent& event);
    /// The event a change of `keycode` reports with the keys held as they are, changing nothing: for
    /// a key that another keyboard still holds. False for a key number out of range.
    bool describe(int keycode, bool press, KeyEventType& type, KeyEvent& event) const;

private:
    bool inRange(int keycode) const { return keycode >= 0 && keycode < keyCount(); }

    std::vector<Role> m_roles;
    std::vector<bool> m_held;
    // How many held keys set each flag bit; index = bit position - 16.
    std::array<int, 8> m_flagHolders{};
};

} // namespace talvo
