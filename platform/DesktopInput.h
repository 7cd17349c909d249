#pragma once

// The port through which pasted text reaches another application: bringing its window to the front
// and posting the paste shortcut as if typed.

#include "platform/ActiveApplicationWatcher.h"

namespace talvo {

class DesktopInput {
public:
    virtual ~DesktopInput() = default;
    /// Asks the desktop to bring a window of `app` to the front; false when it has none.
    virtual bool activate(const RunningApplication& app) = 0;
    /// Posts the paste shortcut: Control+V, or Control+Shift+V for a terminal.
    virtual void postPaste(bool terminal) = 0;
};

} // namespace talvo
