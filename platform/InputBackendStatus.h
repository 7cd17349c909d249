#pragma once

// Whether one way of watching or typing keys works on this desktop, and if not, why and the one step
// the user takes to fix it. The permission rows show it as it stands.

#include <QString>

namespace talvo {

struct InputBackendStatus {
    bool works = false;
    /// Why it does not work, in one short sentence; empty when it works.
    QString problem;
    /// The one step that fixes it; empty when it works or nothing the user does helps.
    QString fix;

    friend bool operator==(const InputBackendStatus&, const InputBackendStatus&) = default;
};

} // namespace talvo
