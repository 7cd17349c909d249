#pragma once

// What `talvo --help` prints and `man talvo` shows, made from the tables the launcher reads its
// arguments against (the commands of `--action`, the links of the talvo: scheme).

#include "manual/ProgramManual.h"

namespace talvo {

ProgramManual launcherManual();

} // namespace talvo
