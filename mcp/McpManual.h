#pragma once

// What `talvo-mcp --help` prints and `man talvo-mcp` shows.

#include "manual/ProgramManual.h"

namespace talvo {

ProgramManual mcpManual();

} // namespace talvo
