#pragma once

// A file that exists but cannot be read as what it should hold is kept aside under a dated name
// (NAME.damaged-YYYYMMDDTHHMMSSZ, with -2, -3 … when that name is taken) rather than written over, and
// whoever listens is told, so the user learns where the copy is. So is a file another program changed
// while Talvo had it open, when Talvo's own change cannot be made on top of it (NAME.changed-…).

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

/// Why a file was kept aside.
enum class AsideReason {
    damaged,         ///< it could not be read
    changedElsewhere ///< another program changed it since Talvo read or wrote it
};

/// Renames `path` beside itself for the UTC time `now`; the new path, or none when it could not be moved.
/// A file moved is reported to the listener.
std::optional<QString> keepDamagedFileAside(const QString& path, const QDateTime& now);
/// The same for a file another program changed (NAME.changed-…), before Talvo writes its own.
std::optional<QString> keepChangedFileAside(const QString& path, const QDateTime& now);

/// Tells the listener of a file that could not be read nor moved aside, which is therefore skipped and
/// left where it is; each path once while the program runs.
void reportUnreadableFileLeftInPlace(const QString& path);

/// Hears of every file kept aside: `path` is where it was, `keptAs` where it is now (empty for a file left
/// in place), and why. Called on the thread that kept the file aside.
using DamagedFileListener =
    std::function<void(const QString& path, const QString& keptAs, AsideReason reason)>;

/// Sets the one listener (an empty function removes it). Files kept aside while nobody listened, such
/// as those found while the program starts, are reported to the new listener at once, each once.
void setDamagedFileListener(DamagedFileListener listener);

} // namespace talvo
