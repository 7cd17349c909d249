#pragma once

// Writing a large file in order without piling it up in memory. Left alone, the kernel keeps a
// freshly written gigabyte dirty in the page cache and writes it all at the final sync: the copy
// seems quick, then the sync takes seconds, and meanwhile every other file's sync on the same disk
// waits behind it. Telling the kernel to write each block as soon as it is complete overlaps the disk
// with the copy and keeps the unwritten part small.

#include <QtGlobal>

namespace talvo {

class WriteBehind {
public:
    /// Unwritten data allowed behind the newest block before `advance` waits for the disk.
    static constexpr qint64 lag = 16 * 1024 * 1024;

    /// The file descriptor `fd` now holds `end` bytes: starts writing the new ones to disk, and waits
    /// until those more than `lag` behind are written. Errors are left to the file's final sync.
    void advance(int fd, qint64 end);

private:
    qint64 m_started = 0; ///< bytes handed to the disk
    qint64 m_waited = 0;  ///< bytes known written
};

} // namespace talvo
