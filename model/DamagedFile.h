#pragma once

// A file that exists but cannot be read as what it should hold is kept aside under a dated name
// (NAME.damaged-YYYYMMDDTHHMMSSZ, with -2, -3 … when that name is taken) rather than written over.

#include <QDateTime>
#include <QString>

#include <optional>

namespace talvo {

/// Renames `path` beside itself for the UTC time `now`; the new path, or none when it could not be moved.
std::optional<QString> keepDamagedFileAside(const QString& path, const QDateTime& now);

} // namespace talvo
