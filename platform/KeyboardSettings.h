#pragma once

// The port to the system's keyboard setting that decides what the fn key does on its own, and to the
// tool that applies keyboard settings without logging out. Values: 0 do nothing, 1 change the input
// source, 2 show emoji and symbols, 3 start dictation.

#include <QVariant>

namespace talvo {

class KeyboardSettings {
public:
    virtual ~KeyboardSettings() = default;

    /// The setting as stored now (read afresh): invalid when there is none, else whatever type it has.
    virtual QVariant fnUsageType() = 0;
    /// Stores the setting for the current user and makes it durable at once.
    virtual void setFnUsageType(qint64 value) = 0;
    /// Whether the tool that applies keyboard settings exists and can be run.
    virtual bool canApplySettings() = 0;
    /// Starts that tool without waiting for it; a failure to start is ignored.
    virtual void applySettings() = 0;
};

} // namespace talvo
