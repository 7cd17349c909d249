#pragma once

// Data another program hands over without a path (a descriptor on the bus) is copied into a folder of
// our own below the temporary folder before it is transcribed. The sender decides what the descriptor
// is, so the copy takes only what an audio file can be (a regular file, or a pipe or socket that ends),
// stops at the largest size a download may have and before the disk fills up, and ends within a moment
// when told to stop, also while the sender sends nothing.

#include "model/UserError.h"

#include <QString>

#include <atomic>
#include <memory>

namespace talvo {

/// Handed-over data that could not be copied; the message is for the user.
class CopyError : public UserError {
public:
    CopyError(QString name, QString reason) : m_name(std::move(name)), m_reason(std::move(reason)) {}
    QString message() const override;

private:
    QString m_name;
    QString m_reason;
};

/// A private folder "talvo-intent-XXXXXX" (mode 0700) below the temporary folder, locked while this
/// object lives, so that a later start tells one left behind by a program that ended from one in use.
/// Removed with what it holds when this object goes, or earlier by `remove()`. Main thread.
class IntentFolder {
public:
    /// Throws CopyError (about `name`) when the folder cannot be made.
    IntentFolder(const QString& tempFolder, const QString& name);
    ~IntentFolder();
    IntentFolder(const IntentFolder&) = delete;
    IntentFolder& operator=(const IntentFolder&) = delete;

    QString path() const { return m_path; }
    void remove();

    /// Removes the folders of this kind below `tempFolder` that no running program holds; returns how many.
    static int removeStale(const QString& tempFolder);

private:
    QString m_path;
    int m_lock = -1;
};

struct CopyLimits {
    qint64 maxSize = 0;  ///< the largest copy, in bytes
    qint64 keepFree = 0; ///< the copy stops rather than leave less than this free on the disk
};

/// Copies what `fd` holds, from where it stands to its end, into a new file at `path`. Throws CopyError
/// (naming `name`) for what cannot be audio, past the limits, on a read or write error, and when `stop`
/// is raised (looked at least every 200 ms). Blocking: run it on a worker thread.
void copyHandedOverData(int fd, const QString& path, const QString& name, const CopyLimits& limits,
                        const std::atomic_bool& stop);

} // namespace talvo
