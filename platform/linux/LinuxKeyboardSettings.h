#pragma once

// Linux desktops bind no action of their own to the key that stands in for fn: what keeps it from
// Talvo is another program holding the key's grab. So the setting reads "do nothing" while the tap
// holds the key (or there is no tap to ask), and a value that counts as a conflict while the desktop
// refused the grab; "taking the key over" asks for the grab again. Nothing is stored or run.

#include "platform/KeyboardSettings.h"
#include "platform/KeyboardTap.h"

namespace talvo {

class LinuxKeyboardSettings : public KeyboardSettings {
public:
    /// The value read while another program holds the key.
    static constexpr qint64 heldElsewhere = 2;

    /// `tap` (may be null) must outlive the settings.
    explicit LinuxKeyboardSettings(KeyboardTap* tap = nullptr) : m_tap(tap) {}

    QVariant fnUsageType() override {
        return m_tap && (m_tap->refusedGrabs() & KeyboardTap::fnKey) ? heldElsewhere : qint64(0);
    }
    void setFnUsageType(qint64 value) override {
        if (value == 0 && m_tap)
            m_tap->retryGrabs();
    }
    bool canApplySettings() override { return false; }
    void applySettings() override {}

private:
    KeyboardTap* m_tap;
};

} // namespace talvo
