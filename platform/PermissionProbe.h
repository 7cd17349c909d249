#pragma once

// The port that answers whether the desktop lets this program do each thing it needs, and opens the
// place where the user changes that.

#include <QString>

namespace talvo {

class PermissionProbe {
public:
    enum class Status { notDetermined, denied, authorized };

    virtual ~PermissionProbe() = default;
    virtual Status microphoneStatus() = 0;
    virtual Status speechStatus() = 0;
    /// Whether keys can be watched and posted system-wide; asks the user nothing.
    virtual bool accessibilityTrusted() = 0;
    /// The two halves of that, where a desktop gives one without the other: the trigger key can be
    /// watched; the paste shortcut can be posted into other applications.
    virtual bool canWatchKeys() { return accessibilityTrusted(); }
    virtual bool canPostKeys() { return accessibilityTrusted(); }
    /// While keys cannot be watched or posted: which of the two fails and the one step that fixes it,
    /// in words for the user; empty where the desktop has nothing more to say.
    virtual QString accessibilityProblem() { return {}; }
    /// Whether what the speakers play can be captured; asks the user nothing.
    virtual bool screenCaptureAllowed() = 0;
    /// Shows the system prompt for the microphone where the desktop has one; true once answered.
    virtual bool requestMicrophoneAccess() = 0;
    /// Opens the desktop's settings page for `url`; false when it knows none.
    virtual bool openSettings(const QString& url) = 0;
};

} // namespace talvo
