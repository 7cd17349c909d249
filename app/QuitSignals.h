#pragma once

// Ends the event loop cleanly on SIGINT and SIGTERM. The handler only writes to a pipe; the loop reads
// it and quits, so nothing unsafe runs inside the signal handler.

namespace talvo {

/// Makes SIGINT and SIGTERM quit the running QCoreApplication. Call once, after it exists.
void quitOnTerminationSignals();

} // namespace talvo
