#pragma once

// Dictation as the running program wires it: the session over the real microphone, recogniser,
// inserter and sounds, the controller with its heads-up display, and the start-up steps that drive
// them. Needs a QApplication; main thread only.

#include "dictation/DictationSession.h"

#include <memory>

namespace talvo {

class AppServices;
class DictationController;

class DictationStack {
public:
    /// Over the objects `services` made, which outlive this. `makeRecognizer` chooses the live engine; by
    /// default the one the engine choice names.
    explicit DictationStack(AppServices& services, DictationSession::MakeRecognizer makeRecognizer = {});
    ~DictationStack();

    /// The start-up steps, in this order: the fn key, the key handling, permissions and their poll,
    /// the widgets, the speech models.
    void start();

    DictationController& controller();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace talvo
