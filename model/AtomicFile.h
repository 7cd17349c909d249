#pragma once

// Replacing a file whole: readers see the old bytes or the new ones, never a mix, and a write that
// fails part-way leaves the old file as it was.

#include <QByteArray>
#include <QString>

namespace talvo {

/// Writes `bytes` to `path` through a temporary file renamed over it; false when the file was not
/// replaced. Creates no folder.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);
/// The same, telling why in `error` (the system's words) when the file was not replaced.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace talvo
