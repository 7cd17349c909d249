#pragma once

// The access switches file "mcp.json" in the library folder: written by the application, read by the
// MCP server before every tool call. Both sides judge a file by readMCPSwitches, so they never disagree
// about what a damaged file means.

#include <QByteArray>
#include <QString>

namespace talvo {

/// What AI applications may see through the MCP server. All on by default.
struct MCPSwitches {
    bool enabled = true;    ///< the server may be used at all
    bool meetings = true;   ///< recordings of kind meeting are visible
    bool notes = true;      ///< recordings of kind note are visible
    bool files = true;      ///< recordings of kind file are visible
    bool dictations = true; ///< dictations are visible

    /// Everything off.
    static MCPSwitches refused() { return {false, false, false, false, false}; }
    bool operator==(const MCPSwitches&) const = default;
};

/// The outcome of reading the switches file.
struct MCPSwitchesRead {
    enum class File {
        missing, ///< never written: everything is allowed
        valid,
        damaged, ///< exists but cannot be read, is not JSON or lacks one of the five Boolean members
    };
    File file = File::missing;
    /// All on for a missing file, all off for a damaged one, so a damaged file never turns the user's
    /// "off" into "on".
    MCPSwitches switches;
};

/// libraryFolder + "/mcp.json".
QString mcpSwitchesPath(const QString& libraryFolder);
/// libraryFolder + "/mcp-log.jsonl": the access log the server appends to.
QString mcpLogPath(const QString& libraryFolder);

/// Reads and judges libraryFolder/"mcp.json". Members other than the five are ignored.
MCPSwitchesRead readMCPSwitches(const QString& libraryFolder);

/// The compact JSON of the switches, members in the order enabled, meetings, notes, files, dictations.
QByteArray encodeMCPSwitches(const MCPSwitches& switches);

} // namespace talvo
