// talvo-mcp: the MCP server that AI applications start to read the user's library.

#include "mcp/McpServer.h"
#include "model/Library.h"

#include <csignal>
#include <unistd.h>

namespace {

// Standard output carries only protocol and standard error stays quiet, so Qt's own diagnostics go
// nowhere.
void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main() {
    qInstallMessageHandler(silence);
    // A client that closes the pipe ends the server through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    talvo::McpServer server(talvo::Library::defaultBaseFolder());
    server.serveStdio(STDIN_FILENO, STDOUT_FILENO);
    return 0;
}
