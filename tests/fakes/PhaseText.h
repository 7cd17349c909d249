#pragma once

// The dictation phase as one short text, so tests compare phases in tables and read them in failures.

#include "dictation/DictationController.h"

namespace talvo {

inline QString phaseText(const DictationController::Phase& phase) {
    using Kind = DictationController::Phase::Kind;
    switch (phase.kind()) {
    case Kind::listening:
        return phase.handsFree() ? "listening(hands-free)" : "listening(held)";
    case Kind::review:
        return "review:" + phase.text();
    case Kind::message:
        return "message:" + phase.text();
    case Kind::idle:
        return "idle";
    case Kind::processing:
        return "processing";
    }
    return {};
}

} // namespace talvo
