#pragma once

// Hands SIGINT and SIGTERM to the quit path. The handler only writes to a pipe; the event loop reads it
// and calls the quit path, so nothing unsafe runs inside the signal handler.

#include <functional>

namespace talvo {

/// Calls `quit` on the main thread for every SIGINT or SIGTERM. Call once, after the QCoreApplication
/// exists.
void quitOnTerminationSignals(std::function<void()> quit);

} // namespace talvo
