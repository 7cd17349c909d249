#pragma once

// What every fuzz target shares: the check that stops the run when a reader breaks a promise (libFuzzer
// and the replay driver both treat the abort as a finding), a private scratch folder for readers that
// take a path, and small helpers to cut one input into the pieces a target needs.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvo::fuzz {

[[noreturn]] void fail(const char* file, int line, const char* condition, const std::string& detail);

/// A folder of this process's own, removed at exit; every path-taking target writes its inputs there.
const QString& scratchFolder();
/// Writes `bytes` to `path`, replacing it; aborts when the scratch folder refuses (that is no finding).
void writeFile(const QString& path, const QByteArray& bytes);
/// The file's bytes, or a null array when it does not exist.
QByteArray readFile(const QString& path);
/// Removes everything inside the folder, keeping the folder.
void clearFolder(const QString& folder);
/// The names of the files in `folder` that start with `prefix`.
QStringList filesStartingWith(const QString& folder, const QString& prefix);

/// Reads an input from the front: a byte at a time, or a piece up to the next `separator`.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    /// The bytes up to `separator` (not included) or to the end.
    QByteArray piece(char separator = '\0');
    QByteArray rest();

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace talvo::fuzz

#define FUZZ_EXPECT(condition, detail)                                                                       \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::talvo::fuzz::fail(__FILE__, __LINE__, #condition, (detail));                                   \
    } while (false)
