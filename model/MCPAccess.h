#pragma once

// The application's side of MCP access: the switches that AI applications are held to (written to
// "mcp.json" on every assignment), the newest lines of the access log the server keeps, and the texts
// that register the server with an AI application. Main thread only.
//
// A switches file that exists but cannot be read is shown as everything off and left as it is until the
// user sets the switches: writing the all-on default over it would turn the user's "off" into "on".

#include "model/MCPSwitches.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

namespace talvo {

class MCPAccess : public QObject {
    Q_OBJECT
public:
    using Settings = MCPSwitches;

    /// One call the server logged.
    struct LogLine {
        QUuid id;       ///< new on every read; identifies the row on screen only
        QDateTime date; ///< the distant past when the line's date cannot be read
        QString client; ///< "AI app" when the line names none
        QString tool;
        QString detail;
    };

    /// How many log lines `reloadLog` keeps.
    static constexpr int logLimit = 50;

    /// Reads "mcp.json" in `libraryFolder` and writes it back in its compact form, unless it is damaged.
    /// `serverPath` is the `talvo-mcp` program that the registration texts name.
    MCPAccess(QString libraryFolder, QString serverPath, QObject* parent = nullptr);

    /// `talvo-mcp` beside the running program.
    static QString serverBesideApplication();

    Settings settings() const { return m_settings; }
    /// Writes "mcp.json" on every call, also when nothing changed; settingsChanged only on a change.
    void setSettings(const Settings& settings);
    /// Writes the switches to "mcp.json" atomically. A failed write leaves the file as it was, is told
    /// once and tried again until it lands (see SaveFailures).
    void saveSettings();

    /// The access log as last read: at most 50 lines, newest first.
    const QList<LogLine>& log() const { return m_log; }
    /// Reads the newest lines of the access log from its end; lines that are not JSON objects of strings
    /// are skipped and not replaced by older ones.
    void reloadLog();
    /// Deletes the access log (a missing one is fine) and empties `log`.
    void clearLog();
    /// Where the server appends the access log.
    QString logPath() const;

    /// Whether the server program exists and is executable.
    bool isServerBundled() const;
    /// The shell command that registers the server with a command-line AI tool; the path is quoted for
    /// a POSIX shell.
    QString cliRegistrationCommand() const;
    /// The JSON block that registers the server with AI applications configured by JSON.
    QString jsonRegistrationSnippet() const;

signals:
    void settingsChanged();
    void logChanged();

private:
    QString m_folder;
    QString m_serverPath;
    Settings m_settings;
    QList<LogLine> m_log;
    QTimer m_retry;
};

} // namespace talvo
