#pragma once

// A small file system of its own (tmpfs) mounted on a folder, which a test fills to the last byte and
// frees again: a real full disk, with the errors the kernel gives. Mounting needs root in a mount
// namespace of its own, which scripts/test-env gives every test (`unshare --mount`, mounts private), so
// nothing shows outside it; elsewhere `mount()` says why it cannot.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace talvo::test {

class SmallDisk {
public:
    ~SmallDisk() {
        if (!m_folder.isEmpty())
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }

    /// Mounts `bytes` of memory on `folder` (made if missing); empty, or why it could not.
    QString mount(const QString& folder, qint64 bytes) {
        if (qEnvironmentVariableIsEmpty("TALVO_TEST_ENV_INNER") ||
            !qEnvironmentVariableIsEmpty("TALVO_TEST_ENV_NO_NETNS"))
            return QStringLiteral("needs the mount namespace of scripts/test-env");
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        m_folder = folder;
        return {};
    }

    /// Writes a filler file until the disk refuses another byte.
    void fill() {
        const int fd =
            ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (::write(fd, block.constData(), 1) > 0) {
        }
        ::close(fd);
    }
    void free() { QFile::remove(filler()); }

private:
    QString filler() const { return m_folder + QStringLiteral("/.filler"); }
    QString m_folder;
};

} // namespace talvo::test
