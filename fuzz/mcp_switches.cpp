// mcp.json as the application and the MCP server both read it. The reader never writes: the file stays
// as it was, whatever it holds. A file read as valid holds the switches it says, so writing them back and
// reading again gives the same switches.

#include "fuzz/FuzzSupport.h"
#include "model/MCPSwitches.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = fuzz::scratchFolder();
    const QString path = mcpSwitchesPath(folder);
    const QByteArray bytes = fuzz::bytes(data, size);
    fuzz::writeFile(path, bytes);

    const MCPSwitchesRead read = readMCPSwitches(folder);
    FUZZ_EXPECT(fuzz::readFile(path) == bytes, "the switches file changed on reading");
    FUZZ_EXPECT(read.file != MCPSwitchesRead::File::missing, "an existing file read as missing");
    if (read.file == MCPSwitchesRead::File::damaged) {
        FUZZ_EXPECT(read.switches == MCPSwitches::refused(), "a damaged file allowed something");
        return 0;
    }
    fuzz::writeFile(path, encodeMCPSwitches(read.switches));
    const MCPSwitchesRead again = readMCPSwitches(folder);
    FUZZ_EXPECT(again.file == MCPSwitchesRead::File::valid, "written switches did not read back");
    FUZZ_EXPECT(again.switches == read.switches, "written switches read back different");
    return 0;
}
