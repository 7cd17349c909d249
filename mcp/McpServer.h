#pragma once

// The MCP server around the tools: JSON-RPC 2.0 over standard input and output, one JSON object per
// line, answered in order on one thread until the input ends.

#include "mcp/DisplayDateFormatter.h"
#include "mcp/LibraryReader.h"
#include "mcp/LibraryTools.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

namespace talvo {

class McpServer {
public:
    /// Lines longer than this are refused without being read whole.
    static constexpr qsizetype maxLineLength = 8 * 1024 * 1024;
    static constexpr const char* defaultProtocolVersion = "2025-06-18";

    struct Options {
        /// Empty: the process's own locale and time zone.
        QString localeId;
        QString timeZoneId;
        LibraryTools::Clock clock;
    };

    explicit McpServer(QString libraryFolder, Options options = {});
    ~McpServer();

    /// Handles one line without its terminator; returns the answer line with its "\n", or nothing.
    QByteArray handleLine(QByteArrayView line);
    /// The answer to a line that was longer than maxLineLength.
    static QByteArray lineTooLongAnswer();

    /// Serves `inFd` to `outFd` until the input ends or the output is closed.
    void serveStdio(int inFd, int outFd);

    const QString& clientName() const { return m_clientName; }
    static QJsonArray toolTable();

private:
    QByteArray sendResult(const QJsonValue& id, const QJsonObject& result) const;
    static QByteArray sendError(const QJsonValue& id, int code, const QString& message);
    static QByteArray writeLine(const QJsonObject& object);
    QJsonObject initializeResult(const QJsonObject& params) const;
    QJsonObject callTool(const QJsonObject& params);
    const LibraryTools& tools();

    QString m_folder;
    Options m_options;
    QString m_clientName = QStringLiteral("AI app");
    QJsonArray m_toolTable;
    // Built on the first tool call: locale data and library access are not needed to answer
    // "initialize", which must come back quickly.
    std::unique_ptr<DisplayDateFormatter> m_dates;
    std::unique_ptr<LibraryReader> m_reader;
    std::unique_ptr<LibraryTools> m_tools;
};

} // namespace talvo
