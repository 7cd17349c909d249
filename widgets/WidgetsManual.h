#pragma once

// What `talvo-widgets --help` prints and `man talvo-widgets` shows.

#include "manual/ProgramManual.h"

namespace talvo {

ProgramManual widgetsManual();

} // namespace talvo
