#pragma once

// What the widget refresh reads of the recorder: the kind and start of the recording under way.
// The recorder implements it; until one is attached, nothing is recording.

#include "model/Records.h"

#include <QDateTime>

#include <optional>

namespace talvo {

class RecorderStatus {
public:
    virtual ~RecorderStatus() = default;
    /// The kind of the active recording; nothing when none is active.
    virtual std::optional<RecordingKind> activeKind() const { return std::nullopt; }
    virtual bool isRecording() const { return false; }
    /// When the recording under way started; read only while isRecording() is true.
    virtual QDateTime startedAt() const { return {}; }
};

} // namespace talvo
