#pragma once

#include "platform/PermissionProbe.h"

#include <QStringList>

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
    /// What the user answers to the microphone prompt.
    Status answer = Status::authorized;

    Status microphoneStatus() override { return microphone; }
    Status speechStatus() override { return speech; }
    bool accessibilityTrusted() override { return accessibility; }
    bool screenCaptureAllowed() override { return screen; }
    bool requestMicrophoneAccess() override {
        ++microphonePrompts;
        microphone = answer;
        return true;
    }
    bool openSettings(const QString& url) override {
        opened.append(url);
        return true;
    }
};

} // namespace talvo
