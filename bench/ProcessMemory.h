#pragma once

// The process's resident memory as /proc/self/status reports it, for benchmarks that must show memory
// staying flat while a large file streams through.

#include <QByteArray>
#include <QFile>

namespace talvo::bench {

/// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

/// Makes VmHWM start again from the current resident size.
inline bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace talvo::bench
