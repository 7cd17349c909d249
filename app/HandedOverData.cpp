/*
 * Copies data from a foreign descriptor into a locked temporary folder, with limits on size, disk
 * space and waiting. IntentFolder makes the folder and holds an flock on it until removal;
 * removeStale() uses that same lock to tell abandoned folders from ones in use.
 * copyHandedOverData() checks the descriptor's type, then alternates between polling, reading and
 * writing, and reports every failure as a CopyError.
 */
#include "app/HandedOverData.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace talvo {

namespace {

const QString folderPrefix = QStringLiteral("talvo-intent-");
constexpr int stopCheckMs = 200;
// 16 << 20 is 16,777,216 bytes, or 16 MiB.
constexpr qint64 freeSpaceCheckBytes = 16 << 20; // how often the free space is looked at

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString sizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 0);
}

// Opens the folder and takes its lock; -1 when it cannot be opened or (when `wait` is false) another
// open file holds the lock.
int lockFolder(const QString& path, bool wait) {
    // O_NOFOLLOW refuses a symbolic link in the folder's place. O_CLOEXEC keeps the descriptor out
    // of programs started later, which would otherwise hold the lock on after this one closes it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

qint64 freeBytes(int fd) {
    struct statvfs info {};
    if (::fstatvfs(fd, &info) != 0)
        return -1;
    // Blocks open to ordinary users times the block size: 1,000 blocks of 4,096 bytes give
    // 4,096,000. Widened first, so the product is computed in 64 bits.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

} // namespace

QString CopyError::message() const {
    return QStringLiteral("Couldn't copy “%1”: %2").arg(m_name, m_reason);
}

IntentFolder::IntentFolder(const QString& tempFolder, const QString& name) {
    QByteArray pattern = QFile::encodeName(tempFolder + u'/' + folderPrefix + QStringLiteral("XXXXXX"));
    // mkdtemp() writes the chosen name over the X's in `pattern`, which is why the path is read
    // back from it below.
    if (!::mkdtemp(pattern.data()))
        throw CopyError(name, systemError());
    m_path = QFile::decodeName(pattern);
    m_lock = lockFolder(m_path, true);
}

IntentFolder::~IntentFolder() {
    remove();
}

void IntentFolder::remove() {
    if (m_path.isEmpty())
        return;
    // Deleted while the lock is still held, so a concurrent removeStale() passes the folder over.
    // The emptied path makes a second call, such as the destructor's, do nothing.
    QDir(m_path).removeRecursively();
    m_path.clear();
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

int IntentFolder::removeStale(const QString& tempFolder) {
    int removed = 0;
    const QStringList names = QDir(tempFolder).entryList({folderPrefix + u'*'}, QDir::Dirs | QDir::NoSymLinks |
                                                                                   QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = tempFolder + u'/' + name;
        // An flock belongs to the open file, not the process, so folders held by this very program
        // are refused as well.
        const int lock = lockFolder(path, false);
        if (lock < 0)
            continue; // in use, or not ours to open
        struct stat info {};
        if (::fstat(lock, &info) == 0 && info.st_uid == ::getuid() && QDir(path).removeRecursively())
            ++removed;
        ::close(lock);
    }
    return removed;
}

void copyHandedOverData(int fd, const QString& path, const QString& name, const CopyLimits& limits,
                        const std::atomic_bool& stop) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw CopyError(name, systemError());
    // A device such as /dev/zero never ends, and a folder holds no audio.
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode))
        throw CopyError(name, QStringLiteral("it isn't a file"));
    // Only a regular file tells its size in advance; pipes and sockets are measured as they are
    // copied.
    if (S_ISREG(info.st_mode) && info.st_size > limits.maxSize)
        throw CopyError(name, QStringLiteral("it is larger than ") + sizeText(limits.maxSize));

    QFile out(path);
    // NewOnly makes an existing file an error instead of overwriting it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw CopyError(name, out.errorString());
    const auto checkRoom = [&] {
        const qint64 free = freeBytes(out.handle());
        // A negative value means the free space is unknown, and the copy goes on without this
        // check.
        if (free >= 0 && free < limits.keepFree)
            throw CopyError(name, QStringLiteral("there isn't enough free space on the disk"));
    };
    checkRoom();

    char buffer[1 << 16];
    qint64 copied = 0;
    qint64 nextRoomCheck = freeSpaceCheckBytes;
    for (;;) {
        if (stop.load())
            throw CopyError(name, QStringLiteral("Talvo is quitting"));
        // A stream that sends nothing must not hold the copy past a request to stop.
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, stopCheckMs);
        if (polled < 0 && errno != EINTR)
            throw CopyError(name, systemError());
        // A timeout or an interrupted poll leads back to the stop check.
        if (polled <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw CopyError(name, systemError());
        }
        copied += n;
        // Checked before writing, so the output does not grow past `maxSize` even when the source
        // does.
        if (copied > limits.maxSize)
            throw CopyError(name, QStringLiteral("it is larger than ") + sizeText(limits.maxSize));
        if (out.write(buffer, n) != n)
            throw CopyError(name, out.errorString());
        if (copied >= nextRoomCheck) {
            // With full 65,536-byte reads, the first check comes after 256 of them, at 16,777,216
            // bytes, and the next at 33,554,432.
            nextRoomCheck = copied + freeSpaceCheckBytes;
            // QFile buffers writes; without the flush, the free space would not yet reflect them.
            if (!out.flush())
                throw CopyError(name, out.errorString());
            checkRoom();
        }
    }
    // The destructor would flush as well, but could not report a failure.
    if (!out.flush())
        throw CopyError(name, out.errorString());
}

} // namespace talvo
