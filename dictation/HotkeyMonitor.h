#pragma once

// The global trigger-key monitor: turns the desktop's key events into the dictation controller's key
// callbacks, and decides which events of the trigger key, Escape and Return are kept from the other
// applications.

#include "model/Prefs.h"
#include "model/SharedInstance.h"
#include "platform/KeyboardTap.h"

#include <functional>

namespace talvo {

int triggerKeyCode(TriggerKey key);
quint64 triggerFlagMask(TriggerKey key);

class HotkeyMonitor {
public:
    /// `tap` may be null (no desktop); `trigger` is read anew for every event.
    HotkeyMonitor(KeyboardTap* tap, std::function<TriggerKey()> trigger);
    /// Over the trigger setting of `prefs`, re-grabbing on every change of it. `prefs` outlives this.
    HotkeyMonitor(KeyboardTap* tap, Prefs& prefs);
    ~HotkeyMonitor();
    HotkeyMonitor(const HotkeyMonitor&) = delete;
    HotkeyMonitor& operator=(const HotkeyMonitor&) = delete;

    /// The monitor app/ made at start-up.
    static HotkeyMonitor& shared() { return SharedInstance<HotkeyMonitor>::get(); }

    // Each callback gets the time of the event that caused it, as the tap reported it.
    /// The trigger went down; true when Control was held in that same event.
    std::function<void(bool controlHeld, KeyTime at)> onPress;
    /// A Control key went down while the trigger is held.
    std::function<void()> onControlWhileHeld;
    /// The trigger went up.
    std::function<void(KeyTime at)> onRelease;
    /// Any other key or modifier changed while the trigger is held.
    std::function<void(KeyTime at)> onOtherKeyWhileHeld;
    /// Offered every Escape key-down; true means the key was consumed and is swallowed.
    std::function<bool()> interceptEscape;
    /// Offered every Return and keypad-Enter key-down; true means the key was consumed.
    std::function<bool()> interceptReturn;

    /// Arms the tap once; true when it runs afterwards.
    bool install();
    bool isInstalled() const;

    /// The per-event logic; answers whether the event is swallowed.
    bool handle(KeyEventType type, const KeyEvent& event);

    bool isDown() const { return m_isDown; }

    /// Which of Escape and Return the controller would consume now. Where the desktop cannot drop a
    /// single event, those keys are grabbed only while this says so.
    void setConsumedKeys(bool escape, bool returnKeys);
    /// Re-applies the grabs after the trigger setting changed, and suggests the new key to a desktop
    /// that binds the trigger itself.
    void refreshGrabs();
    /// The keys grabbed now (KeyboardTap grab bits); none before the tap is installed.
    unsigned grabs() const { return m_grabs; }

private:
    void applyGrabs(TriggerKey trigger);

    KeyboardTap* m_tap = nullptr;
    std::function<TriggerKey()> m_trigger;
    bool m_isDown = false;
    bool m_consumesEscape = false;
    bool m_consumesReturn = false;
    unsigned m_grabs = 0;
    QMetaObject::Connection m_followsTrigger;
};

} // namespace talvo
