/*
 * Keeps a role and a held state for each key number and builds keyboard events from them. Apart
 * from clear(), setHeld() is where the held state changes, and it keeps the counters in
 * m_flagHolders in step. translate() first records the change there and then lets describe() build
 * the event, so the reported flags already include the key that moved.
 */
#include "platform/linux/KeyTranslator.h"

#include <algorithm>

namespace talvo {

namespace {

struct RoleInfo {
    int code;      // virtual key code, 0 for keys without one of their own
    quint64 flag;  // modifier flag it holds, 0 for none
    bool modifier; // reported as a flag change
};

// Left and right keys have separate codes but share a flag, which is why holders are counted.
// otherModifier has no flag, so its changes are reported with the flags unaltered.
RoleInfo infoFor(KeyTranslator::Role role) {
    using R = KeyTranslator::Role;
    switch (role) {
    case R::other:
        return {0, 0, false};
    case R::otherModifier:
        return {0, 0, true};
    case R::shiftLeft:
        return {keycode::leftShift, keyflag::shift, true};
    case R::shiftRight:
        return {keycode::rightShift, keyflag::shift, true};
    case R::controlLeft:
        return {keycode::leftControl, keyflag::control, true};
    case R::controlRight:
        return {keycode::rightControl, keyflag::control, true};
    case R::altLeft:
        return {keycode::leftOption, keyflag::option, true};
    case R::altRight:
        return {keycode::rightOption, keyflag::option, true};
    case R::superLeft:
        return {keycode::leftCommand, keyflag::command, true};
    case R::superRight:
        return {keycode::rightCommand, keyflag::command, true};
    case R::capsLock:
        return {keycode::capsLock, keyflag::capsLock, true};
    case R::fnKey:
        return {keycode::fn, keyflag::secondaryFn, true};
    case R::returnKey:
        return {keycode::returnKey, 0, false};
    case R::keypadEnter:
        return {keycode::keypadEnter, 0, false};
    case R::escape:
        return {keycode::escape, 0, false};
    }
    return {0, 0, false};
}

// Gives the counter index of a single flag bit: 1 << 19 shifted down by 16 is 8, which is halved
// three times to reach 1, giving 3. The bit must lie between 16 and 23, as m_flagHolders has eight
// entries.
int flagIndex(quint64 flag) {
    int index = 0;
    for (quint64 bit = flag >> 16; bit > 1; bit >>= 1)
        ++index;
    return index;
}

} // namespace

// A negative count gives empty tables, so every key number is then out of range.
KeyTranslator::KeyTranslator(int keyCount) : m_roles(size_t(std::max(keyCount, 0))), m_held(m_roles.size()) {}

void KeyTranslator::setRole(int keycode, Role role) {
    if (!inRange(keycode))
        return;
    // A held key is released under its old role and held again under the new one. Changing a held
    // altLeft to superLeft thus moves one count from Option to Command; otherwise its release
    // would lower a counter it never raised.
    const bool wasHeld = m_held[keycode];
    setHeld(keycode, false);
    m_roles[keycode] = role;
    setHeld(keycode, wasHeld);
}

KeyTranslator::Role KeyTranslator::role(int keycode) const {
    return inRange(keycode) ? m_roles[keycode] : Role::other;
}

QList<int> KeyTranslator::keycodes(Role role) const {
    QList<int> out;
    for (int i = 0; i < keyCount(); ++i) {
        if (m_roles[i] == role)
            out << i;
    }
    return out;
}

void KeyTranslator::clear() {
    std::fill(m_roles.begin(), m_roles.end(), Role::other);
    std::fill(m_held.begin(), m_held.end(), false);
    m_flagHolders.fill(0);
}

void KeyTranslator::setHeld(int keycode, bool held) {
    // Ignoring an unchanged state keeps a repeated press or release from being counted twice.
    if (!inRange(keycode) || m_held[keycode] == held)
        return;
    m_held[keycode] = held;
    const quint64 flag = infoFor(m_roles[keycode]).flag;
    if (flag)
        m_flagHolders[flagIndex(flag)] += held ? 1 : -1;
}

quint64 KeyTranslator::flags() const {
    quint64 out = 0;
    for (int i = 0; i < int(m_flagHolders.size()); ++i) {
        // With both Shift keys down the counter is 2; releasing one leaves 1 and the flag stays
        // set.
        if (m_flagHolders[i] > 0)
            out |= quint64(1) << (16 + i);
    }
    return out;
}

bool KeyTranslator::translate(int keycode, bool press, bool repeat, KeyEventType& type, KeyEvent& event) {
    if (!inRange(keycode))
        return false;
    const RoleInfo info = infoFor(m_roles[keycode]);
    // Other keys pass their repeats on as further keyDown events.
    if (info.modifier && press && (repeat || m_held[keycode]))
        return false; // a held modifier reports no second change
    setHeld(keycode, press);
    return describe(keycode, press, type, event);
}

bool KeyTranslator::describe(int keycode, bool press, KeyEventType& type, KeyEvent& event) const {
    if (!inRange(keycode))
        return false;
    const RoleInfo info = infoFor(m_roles[keycode]);
    // Name lookup before :: skips variables, so keycode:: means the namespace despite the
    // parameter. Keys without a code of their own stay distinct through their number added to
    // otherBase.
    event.keyCode = info.code ? info.code : keycode::otherBase + keycode;
    event.flags = flags();
    type = info.modifier ? KeyEventType::flagsChanged : (press ? KeyEventType::keyDown : KeyEventType::keyUp);
    return true;
}

} // namespace talvo
