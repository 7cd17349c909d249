// talvo-mcp: the MCP server that AI applications start to read the user's library.

#include "mcp/McpManual.h"
#include "mcp/McpServer.h"
#include "model/Library.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Standard output carries only protocol and standard error stays quiet, so Qt's own diagnostics go
// nowhere.
void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv) {
    // A person who runs it to see what it is gets the help or the version instead of a server waiting
    // for protocol; any other argument is ignored, as the clients that start it expect.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto text = talvo::informationRequested(talvo::mcpManual(), arguments)) {
        std::fputs(qPrintable(*text), stdout);
        return 0;
    }
    qInstallMessageHandler(silence);
    // A client that closes the pipe ends the server through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    talvo::McpServer server(talvo::Library::defaultBaseFolder());
    server.serveStdio(STDIN_FILENO, STDOUT_FILENO);
    return 0;
}
