#pragma once

// The application's start-up and run: what main() does, kept in the library so that it can grow with
// the start-up sequence.

namespace talvo {

/// Prepares what must exist before the settings and the library: the earlier product's data is
/// migrated, and the shared container of the widgets is made.
void prepareStartup();

/// Runs Talvo: start-up, then the event loop until SIGINT or SIGTERM. Returns the exit status.
int runApplication(int& argc, char** argv);

} // namespace talvo
