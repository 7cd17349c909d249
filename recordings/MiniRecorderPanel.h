#pragma once

// The floating mini recorder as the recorder reaches it: shown when a recording starts, hidden when it
// stops. The window that draws it implements this; whether it is switched on is its own business.

namespace talvo {

class MiniRecorderPanel {
public:
    virtual ~MiniRecorderPanel() = default;
    /// Shows the panel when the user has it switched on; otherwise nothing.
    virtual void showPanel() = 0;
    /// Hides the panel and keeps where it was.
    virtual void hidePanel() = 0;
};

} // namespace talvo
