/*
 * Gives fuzz targets a temporary folder, helpers for files, and a reader that cuts the input bytes
 * into pieces. `writeFile` ends the process through `fail` when it cannot finish, while `readFile`
 * and the folder listing answer a failed open with an empty result. The reader keeps one position
 * that `piece` and `rest` move forward, so the order of calls decides which bytes each gets.
 */
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo::fuzz {

void fail(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: expected %s\n  %s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

const QString& scratchFolder() {
    // Made on the first call and kept until exit, because the object's destructor deletes the
    // folder. The abort in `fail` skips that destructor, so the folder then stays on disk.
    static const auto folder = [] {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/talvo-fuzz-XXXXXX"));
        if (!dir->isValid())
            fail(__FILE__, __LINE__, "a scratch folder", dir->errorString().toStdString());
        return dir;
    }();
    static const QString path = folder->path();
    return path;
}

// The file helpers below use the system's calls directly: they run for every input of the path-taking
// targets, and QFile's buffers and QDir's name filters (a regular expression per listing) cost more than
// most readers under test.

void writeFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    qsizetype done = 0;
    while (fd >= 0 && done < bytes.size()) {
        // A write may take fewer bytes than asked: with 10 bytes and 4 taken, the next call starts
        // at offset 4 and asks for 6.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // Saved before `close`, which may change errno.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (fd < 0 || done != bytes.size())
        fail(__FILE__, __LINE__, "the scratch file written",
             name.toStdString() + ": " + std::strerror(error));
}

QByteArray readFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Starts empty but not null, so a file with no bytes differs from one that could not be
    // opened, which gives a null array.
    QByteArray all("");
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    ::close(fd);
    return all;
}

namespace {

// The names in `folder` (not "." and ".."), each with whether it is a folder.
std::vector<std::pair<std::string, bool>> entries(const QString& folder) {
    std::vector<std::pair<std::string, bool>> out;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        struct stat info;
        // Some file systems leave the type unknown; only then is the entry looked up, without
        // following links, so a link to a folder counts as a file and `clearFolder` unlinks it.
        if (entry->d_type == DT_UNKNOWN &&
            ::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            isFolder = S_ISDIR(info.st_mode);
        out.emplace_back(name, isFolder);
    }
    ::closedir(dir);
    return out;
}

} // namespace

void clearFolder(const QString& folder) {
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (const auto& [name, isFolder] : entries(folder)) {
        if (isFolder)
            QDir(folder + u'/' + QFile::decodeName(name.c_str())).removeRecursively();
        else
            ::unlink((base + name.c_str()).constData());
    }
}

QStringList filesStartingWith(const QString& folder, const QString& prefix) {
    const QByteArray start = QFile::encodeName(prefix);
    QStringList out;
    for (const auto& [name, isFolder] : entries(folder))
        if (!isFolder &&
            std::string_view(name).starts_with(std::string_view(start.constData(), start.size())))
            out << QFile::decodeName(name.c_str());
    // `readdir` promises no order; sorting makes the result repeatable.
    out.sort();
    return out;
}

QByteArray Input::piece(char separator) {
    const size_t start = m_pos;
    // Cutting "a,,b" at ',' gives "a", an empty piece, "b", then empty pieces. The cast matters
    // for separators above 127, which are negative where char is signed and would never equal a
    // byte.
    while (m_pos < m_size && m_data[m_pos] != uint8_t(separator))
        ++m_pos;
    QByteArray out(reinterpret_cast<const char*>(m_data + start), qsizetype(m_pos - start));
    if (m_pos < m_size)
        ++m_pos; // the separator
    return out;
}

QByteArray Input::rest() {
    QByteArray out(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(m_size - m_pos));
    m_pos = m_size;
    return out;
}

} // namespace talvo::fuzz
