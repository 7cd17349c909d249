#pragma once

// The dynamic property a window carries while the desktop has it fully covered by other windows. The
// platform does not stop exposing a covered window on X11, so the desktop port sets this and what
// animates reads it.

namespace talvo {

inline constexpr char fullyCoveredProperty[] = "talvoFullyCovered";

} // namespace talvo
