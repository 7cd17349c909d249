#pragma once

// Reading a file the user or another program could have replaced with anything: a named pipe, a device,
// a folder, a link to /dev/zero or a file of absurd size. Only a regular file (a link to one is fine) is
// read, it is opened in a way that never waits for a writer, and at most a given number of bytes is read,
// so no such file can stop or exhaust whoever reads it. Anything else is unreadable, which callers treat
// as they treat a damaged file.

#include <QByteArray>
#include <QString>

class QFile;

namespace talvo {

/// Bounds no real file of its kind reaches.
namespace fileLimit {
/// A list of the library or one recording's file.
inline constexpr qint64 library = qint64(256) << 20;
/// Settings, switches, placements and other small files of a few keys.
inline constexpr qint64 settings = qint64(16) << 20;
} // namespace fileLimit

/// Tells one version of a file from another: a file rewritten in place (its time of change) or replaced
/// (another file there) has another stamp. The default stamp is that of no file at all.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1; ///< -1: nothing there
    qint64 modifiedNs = 0;

    bool exists() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of what is at `path` now (a link's target); that of no file when there is none.
FileStamp fileStamp(const QString& path);
/// The stamp of the open file `fd`.
FileStamp fileStamp(int fd);

struct FileRead {
    enum class Outcome {
        read,       ///< `bytes` holds the whole file
        missing,    ///< no file (nor a dangling link's target) at the path
        unreadable, ///< something is there that is not a regular file within the bound, or reading failed
    };
    Outcome outcome = Outcome::missing;
    QByteArray bytes;
    /// Why it is unreadable, in the system's words.
    QString error;
    /// The version read, when it was read.
    FileStamp stamp;

    bool ok() const { return outcome == Outcome::read; }
};

/// Reads the regular file at `path`, at most `maxBytes` of it; a longer one is unreadable.
FileRead readRegularFile(const QString& path, qint64 maxBytes);

/// Opens the regular file at `path` for reading in `file` (which then owns the descriptor), without
/// blocking; false, with the reason in `error`, when there is none or something else is there.
bool openRegularFile(const QString& path, QFile& file, QString* error = nullptr);

} // namespace talvo
