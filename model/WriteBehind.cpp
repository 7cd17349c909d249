/*
 * Keeps two marks that only move forward: bytes handed over and bytes waited for.
 */
#include "model/WriteBehind.h"

#include <fcntl.h>

namespace talvo {

void WriteBehind::advance(int fd, qint64 end) {
    if (fd < 0 || end <= m_started)
        return;
    ::sync_file_range(fd, m_started, end - m_started, SYNC_FILE_RANGE_WRITE);
    m_started = end;
    if (end - m_waited > lag) {
        // An `end` of 40 MiB gives 24 MiB; the newest 16 are not waited for.
        const qint64 until = end - lag;
        ::sync_file_range(fd, m_waited, until - m_waited,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        m_waited = until;
    }
}

} // namespace talvo
