#include "model/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// A descriptor of the regular file at `path`, or -1 with `outcome` and `error` set. O_NONBLOCK keeps the
// open of a pipe without a writer (or a device) from waiting; it means nothing for a regular file.
int openRegular(const QString& path, FileRead::Outcome* outcome, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        *outcome =
            code == ENOENT || code == ENOTDIR ? FileRead::Outcome::missing : FileRead::Outcome::unreadable;
        *error = systemError(code);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? QStringLiteral("It is a folder")
                                       : QStringLiteral("It is not a regular file");
        *outcome = FileRead::Outcome::unreadable;
        ::close(fd);
        return -1;
    }
    return fd;
}

FileStamp stampOf(const struct stat& info) {
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace

FileStamp fileStamp(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return stampOf(info);
}

FileStamp fileStamp(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    return stampOf(info);
}

FileRead readRegularFile(const QString& path, qint64 maxBytes) {
    FileRead result;
    const int fd = openRegular(path, &result.outcome, &result.error);
    if (fd < 0)
        return result;
    const auto unreadable = [&](const QString& why) {
        ::close(fd);
        result.outcome = FileRead::Outcome::unreadable;
        result.error = why;
        result.bytes.clear();
        return result;
    };
    const QString tooLarge = QStringLiteral("It is larger than %1 bytes").arg(maxBytes);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return unreadable(systemError(errno));
    if (info.st_size > maxBytes)
        return unreadable(tooLarge);
    // The size may change while we read: one byte past the bound tells a file that grew beyond it.
    result.bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == result.bytes.size()) {
            if (done > maxBytes)
                return unreadable(tooLarge);
            result.bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, qint64(done) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, result.bytes.data() + done, size_t(result.bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(systemError(errno));
        if (n == 0)
            break;
        done += n;
    }
    // The stamp after reading: a change made while we read gives another one than this version's.
    result.stamp = fileStamp(fd);
    ::close(fd);
    result.bytes.truncate(done);
    result.outcome = FileRead::Outcome::read;
    return result;
}

bool openRegularFile(const QString& path, QFile& file, QString* error) {
    FileRead::Outcome outcome{};
    QString why;
    const int fd = openRegular(path, &outcome, &why);
    if (fd < 0) {
        if (error)
            *error = why;
        return false;
    }
    // Regular files never block; the flag is dropped so that nothing downstream sees it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace talvo
