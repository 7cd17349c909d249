// One JSON-RPC line through talvo-mcp's own dispatch, over a small fixed library: whatever the line holds,
// the answer is nothing (a notification) or one well-formed JSON-RPC object on one line.

#include "fuzz/McpLibrary.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray line = fuzz::bytes(data, size);
    if (line.contains('\n'))
        return 0; // the server is handed lines without their terminator
    McpServer server(fuzz::mcpLibrary(), fuzz::mcpOptions());
    fuzz::checkAnswer(server.handleLine(line), line);
    return 0;
}
