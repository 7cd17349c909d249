#include "model/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// A name beside `target` that no file has yet, created and opened for writing. The mode asked for is
// narrowed by the process's umask, as for any new file.
int createBeside(const QString& target, QString* name, int* error) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = target + u'.';
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            *error = errno;
            return -1;
        }
    }
    *error = EEXIST;
    return -1;
}

} // namespace

AtomicFile::AtomicFile(const QString& path) : m_target(path) {}

AtomicFile::~AtomicFile() {
    cancel();
}

bool AtomicFile::prepare(const QByteArray& bytes) {
    cancel();
    m_error.clear();
    m_stamp = {};
    int error = 0;
    QString name;
    const int fd = createBeside(m_target, &name, &error);
    if (fd < 0) {
        m_error = systemError(error);
        return false;
    }
    const auto failed = [&](int code) {
        m_error = systemError(code);
        ::close(fd);
        ::unlink(QFile::encodeName(name).constData());
        return false;
    };
    struct stat existing {};
    if (::lstat(QFile::encodeName(m_target).constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(fd, existing.st_mode & 07777) != 0)
        return failed(errno);
    // Written until every byte is down: a short write (a full disk, the file size limit) must fail, or the
    // commit would replace the old file with a truncated one.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fdatasync(fd) != 0)
        return failed(errno);
    m_stamp = fileStamp(fd);
    if (::close(fd) != 0) {
        m_error = systemError(errno);
        ::unlink(QFile::encodeName(name).constData());
        return false;
    }
    m_prepared = name;
    return true;
}

bool AtomicFile::commit() {
    m_error.clear();
    if (m_prepared.isEmpty()) {
        m_error = QStringLiteral("Nothing was prepared");
        return false;
    }
    if (std::rename(QFile::encodeName(m_prepared).constData(), QFile::encodeName(m_target).constData()) !=
        0) {
        m_error = systemError(errno);
        cancel();
        return false;
    }
    m_prepared.clear();
    // The rename is a change of the folder: synced too, or a crash could bring the old file back. Some
    // file systems cannot sync a folder; the file is in place all the same.
    syncFolder(QFileInfo(m_target).absolutePath());
    return true;
}

void AtomicFile::cancel() {
    if (m_prepared.isEmpty())
        return;
    ::unlink(QFile::encodeName(m_prepared).constData());
    m_prepared.clear();
}

bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    return writeFileAtomically(path, bytes, nullptr);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    AtomicFile file(path);
    if (file.prepare(bytes) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace talvo
