#include "mcp/AccessControl.h"

#include "model/JsonWriter.h"
#include "model/RecordJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

Access loadAccess(const QString& libraryFolder) {
    const QString path = libraryFolder + QLatin1String("/mcp.json");
    // Only a file that is really absent means "never configured"; anything else that stops us
    // from reading it refuses.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return Access{};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Access::refused();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Access::refused();
    const QJsonObject o = doc.object();
    Access access;
    bool* const fields[] = {&access.enabled, &access.meetings, &access.notes, &access.files,
                            &access.dictations};
    const char* const keys[] = {"enabled", "meetings", "notes", "files", "dictations"};
    for (int i = 0; i < 5; ++i) {
        const QJsonValue v = o.value(QLatin1String(keys[i]));
        if (!v.isBool())
            return Access::refused();
        *fields[i] = v.toBool();
    }
    return access;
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

    const QByteArray path = QFile::encodeName(libraryFolder + QLatin1String("/mcp-log.jsonl"));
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
