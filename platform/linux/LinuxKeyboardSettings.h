#pragma once

// Linux desktops bind no action of their own to the key that stands in for fn, so there is nothing to
// take over: the setting always reads as "do nothing" and nothing is stored or run.

#include "platform/KeyboardSettings.h"

namespace talvo {

class LinuxKeyboardSettings : public KeyboardSettings {
public:
    QVariant fnUsageType() override { return qint64(0); }
    void setFnUsageType(qint64) override {}
    bool canApplySettings() override { return false; }
    void applySettings() override {}
};

} // namespace talvo
