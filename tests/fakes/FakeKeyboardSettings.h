#pragma once

#include "platform/KeyboardSettings.h"

#include <QList>

namespace talvo {

/// The system keyboard setting as a plain value, with a record of what was written and run.
class FakeKeyboardSettings : public KeyboardSettings {
public:
    QVariant value;
    bool toolExecutable = true;
    /// The desktop keeps its own value: writes are recorded but change nothing.
    bool stuck = false;
    QList<qint64> writes;
    int toolRuns = 0;

    QVariant fnUsageType() override { return value; }
    void setFnUsageType(qint64 v) override {
        if (!stuck)
            value = v;
        writes << v;
    }
    bool canApplySettings() override { return toolExecutable; }
    void applySettings() override { ++toolRuns; }
};

} // namespace talvo
