#include "mcp/AccessControl.h"

#include "model/JsonWriter.h"
#include "model/RecordJson.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace talvo {

Access loadAccess(const QString& libraryFolder) {
    return readMCPSwitches(libraryFolder).switches;
}

void logToolCall(const QString& libraryFolder, const QString& tool, const QString& detail,
                 const QString& client, const QDateTime& now) {
    JsonWriter w(JsonWriter::Style::compact);
    w.beginObject();
    w.key("date");
    w.value(recordjson::isoDate(now));
    w.key("client");
    w.value(client);
    w.key("tool");
    w.value(tool);
    w.key("detail");
    w.value(detail);
    w.endObject();
    QByteArray line = w.take();
    line += '\n';

    const QByteArray path = QFile::encodeName(mcpLogPath(libraryFolder));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write keeps the line whole against other appenders; a short write (disk full) or a
    // signal is finished off rather than left as half a line.
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        data += n;
        left -= n;
    }
    ::close(fd);
}

} // namespace talvo
