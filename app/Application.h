#pragma once

// The application's start-up and run: what main() does, kept in the library so that it can grow with
// the start-up sequence.

#include "dictation/DictationSession.h"

#include <memory>

namespace talvo {

class AppServices;
class DictationController;

/// Prepares what must exist before the settings and the library: the earlier product's data is
/// migrated, and the shared container of the widgets is made.
void prepareStartup();

/// Dictation as the running program wires it: the session over the real microphone, recogniser,
/// inserter and sounds, the controller with its heads-up display, and the start-up steps that drive
/// them. Needs a QApplication.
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

/// Runs Talvo: hands the launch to a running instance, or starts up and runs the event loop until the
/// quit path ends it. Returns the exit status.
int runApplication(int& argc, char** argv);

} // namespace talvo
