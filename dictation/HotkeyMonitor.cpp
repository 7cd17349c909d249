/*
 * Runs each tap event through `handle`, which keeps one held or not-held state for the trigger,
 * calls the matching callback and answers whether the event is swallowed. The trigger is asked for
 * again at each event, so a changed setting counts from the next one. Separately, a set of grab
 * bits is worked out from the trigger, the consumed-key flags and the intercept callbacks, and
 * sent to the tap once it is installed. `setConsumedKeys` and `refreshGrabs` work it out again.
 */
#include "dictation/HotkeyMonitor.h"

#include "model/Prefs.h"

#include <QObject>

namespace talvo {

int triggerKeyCode(TriggerKey key) {
    switch (key) {
    case TriggerKey::fn:
        return keycode::fn;
    case TriggerKey::rightOption:
        return keycode::rightOption;
    case TriggerKey::rightCommand:
        return keycode::rightCommand;
    }
    return keycode::fn;
}

quint64 triggerFlagMask(TriggerKey key) {
    switch (key) {
    case TriggerKey::fn:
        return keyflag::secondaryFn;
    case TriggerKey::rightOption:
        return keyflag::option;
    case TriggerKey::rightCommand:
        return keyflag::command;
    }
    return keyflag::secondaryFn;
}

HotkeyMonitor::HotkeyMonitor(KeyboardTap* tap, std::function<TriggerKey()> trigger)
    : m_tap(tap), m_trigger(std::move(trigger)) {}

HotkeyMonitor::HotkeyMonitor(KeyboardTap* tap, Prefs& prefs)
    : HotkeyMonitor(tap, [&prefs] { return prefs.trigger(); }) {
    m_followsTrigger = QObject::connect(&prefs, &Prefs::triggerChanged, [this] { refreshGrabs(); });
}

HotkeyMonitor::~HotkeyMonitor() {
    // The connection has no receiver object that would end it, and its lambda holds `this`; as the
    // preferences live longer, a later trigger change would otherwise call into a destroyed
    // monitor.
    QObject::disconnect(m_followsTrigger);
}

bool HotkeyMonitor::install() {
    if (!m_tap)
        return false;
    if (m_tap->isInstalled())
        return true;
    m_tap->suggestTrigger(triggerKeyCode(m_trigger()));
    const bool installed =
        m_tap->install([this](KeyEventType type, const KeyEvent& event) { return handle(type, event); });
    // Grabs go out only after a successful install; flags set earlier through `setConsumedKeys`
    // were merely stored and take effect here.
    if (installed)
        applyGrabs(m_trigger());
    return installed;
}

bool HotkeyMonitor::isInstalled() const {
    return m_tap && m_tap->isInstalled();
}

bool HotkeyMonitor::handle(KeyEventType type, const KeyEvent& event) {
    const TriggerKey trigger = m_trigger();
    const bool fnIsTrigger = trigger == TriggerKey::fn;

    switch (type) {
    case KeyEventType::tapDisabledByTimeout:
    case KeyEventType::tapDisabledByUserInput:
        if (isInstalled())
            m_tap->enable();
        return false;

    case KeyEventType::keyDown:
        if (event.keyCode == keycode::globe)
            return fnIsTrigger;
        // Runs before the Return and Escape intercepts, so the callback hears those keys too, even
        // when the event is then swallowed.
        if (m_isDown && onOtherKeyWhileHeld)
            onOtherKeyWhileHeld(event.time);
        if (event.keyCode == keycode::returnKey || event.keyCode == keycode::keypadEnter)
            return interceptReturn ? interceptReturn() : false;
        if (event.keyCode == keycode::escape)
            return interceptEscape ? interceptEscape() : false;
        return false;

    case KeyEventType::keyUp:
        return fnIsTrigger && event.keyCode == keycode::globe;

    case KeyEventType::flagsChanged: {
        // A desktop that binds the trigger itself reports its shortcut instead of the key.
        const bool bound = event.keyCode == keycode::boundTrigger;
        if (bound || event.keyCode == triggerKeyCode(trigger)) {
            const quint64 mask = bound ? keyflag::boundTrigger : triggerFlagMask(trigger);
            const bool held = (event.flags & mask) == mask;
            // Acts only on a change of state: a repeated event with the mask still set calls
            // nothing, so presses and releases alternate. The state changes first, so `isDown`
            // already gives the new answer inside the callback.
            if (held && !m_isDown) {
                m_isDown = true;
                if (onPress)
                    onPress((event.flags & keyflag::control) != 0, event.time);
            } else if (!held && m_isDown) {
                m_isDown = false;
                if (onRelease)
                    onRelease(event.time);
            }
            // Only the fn key's own events are kept from the other applications; right-hand
            // modifiers still work in shortcuts typed meanwhile.
            return fnIsTrigger;
        }
        if (m_isDown) {
            // Control counts only while its flag is set in the event; a release that clears the
            // flag goes to the other-key callback instead.
            const bool controlDown =
                (event.keyCode == keycode::leftControl || event.keyCode == keycode::rightControl) &&
                (event.flags & keyflag::control) != 0;
            if (controlDown) {
                if (onControlWhileHeld)
                    onControlWhileHeld();
            } else if (onOtherKeyWhileHeld) {
                onOtherKeyWhileHeld(event.time);
            }
        }
        return false;
    }
    }
    return false;
}

void HotkeyMonitor::setConsumedKeys(bool escape, bool returnKeys) {
    m_consumesEscape = escape;
    m_consumesReturn = returnKeys;
    if (isInstalled())
        applyGrabs(m_trigger());
}

void HotkeyMonitor::refreshGrabs() {
    if (!m_tap)
        return;
    m_tap->suggestTrigger(triggerKeyCode(m_trigger()));
    if (isInstalled())
        applyGrabs(m_trigger());
}

void HotkeyMonitor::applyGrabs(TriggerKey trigger) {
    unsigned grabs = 0;
    if (trigger == TriggerKey::fn)
        grabs |= KeyboardTap::fnKey;
    // The flag alone is not enough: without a callback to consume the key, grabbing it would serve
    // nothing.
    if (m_consumesEscape && interceptEscape)
        grabs |= KeyboardTap::escapeKey;
    if (m_consumesReturn && interceptReturn)
        grabs |= KeyboardTap::returnKeys;
    if (grabs == m_grabs)
        return;
    m_grabs = grabs;
    m_tap->setGrabs(grabs);
}

} // namespace talvo
