#pragma once

// Turns the display server's raw key presses and releases into the key events of the keyboard port:
// modifiers become flag changes with the modifier flags computed from every key held, as a keyboard
// that reports flags would, so releasing one of two held Alt keys still leaves the Option flag set.

#include "platform/KeyboardTap.h"

#include <QList>

#include <array>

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

    static constexpr int keyCount = 256;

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

private:
    std::array<Role, keyCount> m_roles{};
    std::array<bool, keyCount> m_held{};
    // How many held keys set each flag bit; index = bit position - 16.
    std::array<int, 8> m_flagHolders{};
};

} // namespace talvo
