#pragma once

#include "platform/PermissionProbe.h"

#include <QStringList>

#include <optional>

namespace talvo {

/// Permissions as the test sets them; counts what was asked and opened.
class FakePermissionProbe : public PermissionProbe {
public:
    Status microphone = Status::denied;
    Status speech = Status::denied;
    bool accessibility = false;
    bool screen = false;
    int microphonePrompts = 0;
    QStringList opened;
    /// Whether the desktop has a settings page to open (else nothing opens).
    bool settingsPages = true;
    /// What the user answers to the microphone prompt.
    Status answer = Status::authorized;
    /// A desktop where watching and posting keys are apart (Wayland); unset: both follow `accessibility`.
    std::optional<bool> watchKeys;
    std::optional<bool> postKeys;
    QString problem;

    Status microphoneStatus() override { return microphone; }
    Status speechStatus() override { return speech; }
    bool accessibilityTrusted() override { return accessibility; }
    bool canWatchKeys() override { return watchKeys.value_or(accessibility); }
    bool canPostKeys() override { return postKeys.value_or(accessibility); }
    QString accessibilityProblem() override { return problem; }
    bool screenCaptureAllowed() override { return screen; }
    bool requestMicrophoneAccess() override {
        ++microphonePrompts;
        microphone = answer;
        return true;
    }
    bool openSettings(const QString& url) override {
        if (!settingsPages)
            return false;
        opened.append(url);
        return true;
    }
};

} // namespace talvo
