#pragma once

// A change that could not be written (the disk is full, the folder became read-only) is never dropped:
// its writer keeps it in memory and tries again every `saveRetryInterval()` while the program runs. The
// user hears of it once, naming the change and the system's reason, when saving starts to fail; once
// every failed file has been written, a later failure is told again.

#include <QString>

#include <chrono>
#include <functional>

namespace talvo {

/// How long a writer waits before it tries a failed file again.
std::chrono::milliseconds saveRetryInterval();
/// For tests; the default is 5 seconds.
void setSaveRetryInterval(std::chrono::milliseconds interval);

/// Any thread: writing `path` failed for `reason` (the system's words); `change` says what the user
/// loses if it is never written ("Changes to “Weekly sync”").
void reportSaveFailure(const QString& change, const QString& path, const QString& reason);
/// Any thread: `path` was written (or no longer needs to be).
void reportSaved(const QString& path);
/// Whether any failed file waits for its next try.
bool hasUnsavedFiles();

/// Hears of the first failure of each run of failures; called on the reporting thread.
using SaveFailureListener = std::function<void(const QString& change, const QString& reason)>;
/// Sets the one listener (an empty function removes it). A failure told while nobody listened (such as
/// one at start-up) is told to the new listener at once.
void setSaveFailureListener(SaveFailureListener listener);

} // namespace talvo
