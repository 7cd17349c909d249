/*
 * Converts the five access switches to the JSON of mcp.json and back. A single table of key and
 * field pairs drives both directions, so the names written are the names looked up. Reading ends
 * in one of three outcomes, and only a file that passes every check supplies its own values.
 */
#include "model/MCPSwitches.h"

#include "model/JsonWriter.h"
#include "model/RegularFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <sys/stat.h>

namespace talvo {

namespace {

struct Member {
    const char* key;
    bool MCPSwitches::*field;
};

// A new switch needs a row here besides its field. Reading then demands its key, so files written
// without it count as damaged.
constexpr Member members[] = {
    {"enabled", &MCPSwitches::enabled},       {"meetings", &MCPSwitches::meetings},
    {"notes", &MCPSwitches::notes},           {"files", &MCPSwitches::files},
    {"dictations", &MCPSwitches::dictations},
};

} // namespace

QString mcpSwitchesPath(const QString& libraryFolder) {
    return libraryFolder + QLatin1String("/mcp.json");
}

QString mcpLogPath(const QString& libraryFolder) {
    return libraryFolder + QLatin1String("/mcp-log.jsonl");
}

MCPSwitchesRead readMCPSwitches(const QString& libraryFolder) {
    const QString path = mcpSwitchesPath(libraryFolder);
    // Only a file that is really absent means "never configured"; anything else that stops us from
    // reading it counts as damaged.
    struct stat info {};
    // ENOTDIR means a parent in the path is not a folder. Other errors, such as EACCES, go on to
    // the read below instead of passing as missing.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return {MCPSwitchesRead::File::missing, MCPSwitches{}};

    const MCPSwitchesRead damaged{MCPSwitchesRead::File::damaged, MCPSwitches::refused()};
    const FileRead read = readRegularFile(path, fileLimit::settings);
    if (!read.ok())
        return damaged;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return damaged;
    const QJsonObject object = doc.object();
    MCPSwitches switches;
    for (const Member& m : members) {
        const QJsonValue value = object.value(QLatin1String(m.key));
        // There is no conversion: an absent key, 1 or "true" rejects the whole file, not just one
        // switch.
        if (!value.isBool())
            return damaged;
        switches.*m.field = value.toBool();
    }
    return {MCPSwitchesRead::File::valid, switches};
}

QByteArray encodeMCPSwitches(const MCPSwitches& switches) {
    JsonWriter w(JsonWriter::Style::compact);
    w.beginObject();
    for (const Member& m : members) {
        w.key(m.key);
        w.value(switches.*m.field);
    }
    w.endObject();
    return w.take();
}

} // namespace talvo
