#pragma once

// Replacing a file whole: readers see the old bytes or the new ones, never a mix, and a write that
// fails part-way leaves the old file as it was.
//
// The replacement is two steps, so a caller can do the slow one (writing and syncing the bytes) where it
// likes and the quick one (putting them in place) when it has decided to:
//   prepare  writes the bytes to a new file beside the target and syncs them to the disk;
//   commit   renames that file over the target and syncs the folder, so the change survives a crash.
// A prepared file that is never committed is removed when the object goes.

#include "model/RegularFile.h"

#include <QByteArray>
#include <QString>

namespace talvo {

class AtomicFile {
public:
    /// Replaces `path` itself: a symbolic link there is replaced by the file, never followed, so a link
    /// planted in the folder cannot redirect the write onto another file.
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// Writes `bytes` to a new file in the target's folder, with the target's permissions when it is a
    /// regular file, and syncs it. The target is untouched. Creates no folder. False when any step failed.
    bool prepare(const QByteArray& bytes);
    /// Puts the prepared file in the target's place and syncs the folder. False (the target unchanged)
    /// when nothing was prepared or the rename failed.
    bool commit();
    /// Removes the prepared file, if any.
    void cancel();

    /// The stamp the prepared file has, and keeps once committed.
    FileStamp preparedStamp() const { return m_stamp; }

    /// The system's words for the last failure.
    QString errorString() const { return m_error; }

private:
    QString m_target;
    QString m_prepared; // the file written by prepare, until commit or cancel
    QString m_error;
    FileStamp m_stamp;
};

/// Syncs a folder's entries (names made, renamed or removed in it) to the disk; false when the folder
/// cannot be opened or the file system refused.
bool syncFolder(const QString& folder);

/// Writes `bytes` to `path` through a temporary file renamed over it; false when the file was not
/// replaced. Creates no folder.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);
/// The same, telling why in `error` (the system's words) when the file was not replaced.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace talvo
