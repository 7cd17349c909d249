// A session with talvo-mcp: an initialize, then the input's lines one after another through the same
// server, over a small fixed library. Every answer is one well-formed JSON-RPC object on one line.

#include "fuzz/McpLibrary.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One server for the process, as talvo-mcp has: the only thing a session leaves in it is the client's
    // name, which the initialize that starts every session sets again, so each input starts as it would
    // with a new server (whose tool table and date formats would cost more than most sessions).
    static McpServer& server = *new McpServer(fuzz::mcpLibrary(), fuzz::mcpOptions());
    const QByteArray hello = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)"
                             R"("2025-06-18","capabilities":{},"clientInfo":{"name":"fuzz","version":"1"}}})";
    fuzz::checkAnswer(server.handleLine(hello), hello);
    for (const QByteArray& line : fuzz::bytes(data, size).split('\n'))
        fuzz::checkAnswer(server.handleLine(line), line);
    return 0;
}
