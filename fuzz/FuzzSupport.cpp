#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace talvo::fuzz {

void fail(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: expected %s\n  %s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

const QString& scratchFolder() {
    static const auto folder = [] {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/talvo-fuzz-XXXXXX"));
        if (!dir->isValid())
            fail(__FILE__, __LINE__, "a scratch folder", dir->errorString().toStdString());
        return dir;
    }();
    static const QString path = folder->path();
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail(__FILE__, __LINE__, "the scratch file written",
             (path + QStringLiteral(": ") + file.errorString()).toStdString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    return all.isNull() ? QByteArray("") : all;
}

void clearFolder(const QString& folder) {
    QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QStringList filesStartingWith(const QString& folder, const QString& prefix) {
    return QDir(folder).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray Input::piece(char separator) {
    const size_t start = m_pos;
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
