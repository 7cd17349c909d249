// One JSON-RPC line through talvo-mcp's own dispatch, over a small fixed library: whatever the line holds,
// the answer is nothing (a notification) or one well-formed JSON-RPC object on one line.

#include "fuzz/McpLibrary.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray line = fuzz::bytes(data, size);
    if (line.contains('\n'))
        return 0; // the server is handed lines without their terminator
    // One server for the process, as talvo-mcp has. A line can leave only the client's name in it; an
    // initialize notification puts back the name a new server starts with, so each line meets the server
    // as a new one (whose tool table and date formats would cost more than most lines).
    static McpServer& server = *new McpServer(fuzz::mcpLibrary(), fuzz::mcpOptions());
    static const QByteArray fresh =
        R"({"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":)"
        R"("AI app"}}})";
    FUZZ_EXPECT(server.handleLine(fresh).isEmpty(), "a notification was answered");
    fuzz::checkAnswer(server.handleLine(line), line);
    return 0;
}
