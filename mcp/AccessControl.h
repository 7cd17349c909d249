#pragma once

// The access switches that the application writes to "mcp.json", read afresh for every tool call, and
// the access log "mcp-log.jsonl" that the server appends one line to for every accepted call.

#include "model/MCPSwitches.h"

#include <QDateTime>
#include <QString>

namespace talvo {

/// The switches as the server holds them for one call.
using Access = MCPSwitches;

/// The switches of libraryFolder/"mcp.json": all on when the file does not exist, all off when it
/// exists but cannot be read or lacks any of the five Boolean members.
Access loadAccess(const QString& libraryFolder);

/// Writes all of `data` to `fd`, across short writes and signals. False on an error (the reader has
/// gone away, the disk is full).
bool writeAll(int fd, const char* data, qsizetype size);

/// The longest client name and detail a log line holds, in characters; longer ones are cut with "…".
constexpr qsizetype logFieldCharacters = 200;
/// The size past which the log's oldest lines are dropped, down to about half of it.
constexpr qint64 logLimitBytes = qint64(1) << 20;

/// Appends one compact JSON line {"date","client","tool","detail"} to libraryFolder/"mcp-log.jsonl".
/// The file is created private (0600) when missing and written in one append under a lock, so lines of
/// several servers never mix; the folder is never created. Past `limitBytes` the oldest lines are dropped.
/// Failures are silent.
void logToolCall(const QString& libraryFolder, const QString& tool, const QString& detail,
                 const QString& client, const QDateTime& now, qint64 limitBytes = logLimitBytes);

} // namespace talvo
