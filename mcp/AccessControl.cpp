#include "mcp/AccessControl.h"

#include "model/AtomicFile.h"
#include "model/JsonWriter.h"
#include "model/RecordJson.h"
#include "model/RegularFile.h"
#include "model/TextUnits.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

Access loadAccess(const QString& libraryFolder) {
    return readMCPSwitches(libraryFolder).switches;
}

namespace {

// A client picks its own name and query: a line keeps only their start.
QString cutField(const QString& text) {
    if (text::graphemeIndex(text, logFieldCharacters) >= text.size())
        return text;
    return text::leftGraphemes(text, logFieldCharacters - 1) + QChar(0x2026);
}

// Whether `fd` is still the file at `path` (another server may have replaced it while trimming).
bool isFileAt(int fd, const QByteArray& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Opens the log for appending with its lock held; -1 on failure. Only a regular file is appended to: a
// link is not followed (it could lead the lines into any file of the user's), and a pipe or device
// there neither blocks the answer nor receives them.
int openLocked(const QByteArray& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return -1;
        }
        if (::flock(fd, LOCK_EX) == 0 && isFileAt(fd, path))
            return fd;
        ::close(fd);
    }
    return -1;
}

// Keeps the newest whole lines that fit in half the limit: written beside the log, then put in its place,
// so a reader sees either file whole. Called with the lock held.
void dropOldestLines(const QByteArray& path, qint64 limitBytes) {
    const qint64 keep = limitBytes / 2;
    QFile reader;
    if (!openRegularFile(QFile::decodeName(path), reader))
        return;
    const qint64 size = reader.size();
    if (!reader.seek(std::max<qint64>(0, size - keep)))
        return;
    QByteArray tail = reader.readAll();
    if (size > keep) {
        const qsizetype firstWhole = tail.indexOf('\n');
        tail = firstWhole < 0 ? QByteArray() : tail.mid(firstWhole + 1);
    }
    writeFileAtomically(QFile::decodeName(path), tail);
}

} // namespace

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void logToolCall(const QString& libraryFolder, const QString& tool, const QString& detail,
                 const QString& client, const QDateTime& now, qint64 limitBytes) {
    JsonWriter w(JsonWriter::Style::compact);
    w.beginObject();
    w.key("date");
    w.value(recordjson::isoDate(now));
    w.key("client");
    w.value(cutField(client));
    w.key("tool");
    w.value(tool);
    w.key("detail");
    w.value(cutField(detail));
    w.endObject();
    QByteArray line = w.take();
    line += '\n';

    const QByteArray path = QFile::encodeName(mcpLogPath(libraryFolder));
    const int fd = openLocked(path);
    if (fd < 0)
        return;
    // A short write (disk full) or a signal is finished off rather than left as half a line.
    writeAll(fd, line.constData(), line.size());
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > limitBytes)
        dropOldestLines(path, limitBytes);
    ::close(fd); // releases the lock
}

} // namespace talvo
