#pragma once

// The application's start-up and run: what main() does. The running program's objects are made in
// Application.cpp over those of AppServices, in start-up order.

namespace talvo {

/// Prepares what must exist before the settings and the library: the earlier product's data is
/// migrated, and the shared container of the widgets is made.
void prepareStartup();

/// Runs Talvo: hands the launch to a running instance, or starts up, runs the event loop until the quit
/// path ends it and takes everything down. Returns the exit status.
int runApplication(int& argc, char** argv);

} // namespace talvo
