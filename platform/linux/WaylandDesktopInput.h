#pragma once

// Posting the paste shortcut in a Wayland session: through the first of the given ways that works
// (the portal's remote keyboard, uinput, the virtual-keyboard protocol). Windows cannot be brought to
// the front by another program there; the paste goes to the window that has the focus.

#include "platform/DesktopInput.h"
#include "platform/linux/PasteKeys.h"

#include <memory>
#include <vector>

namespace talvo {

class WaylandDesktopInput : public DesktopInput {
public:
    /// `ways` in order of preference; the first that works types.
    explicit WaylandDesktopInput(std::vector<std::unique_ptr<PasteKeys>> ways);

    bool activate(const RunningApplication&) override { return false; }
    void postPaste(bool terminal) override;

    /// The first way that works; when none does, the first way's reason and fix.
    InputBackendStatus status() const;
    /// Asks for what the ways still need, in order, until one has something to ask; false when none had.
    bool request();

private:
    std::vector<std::unique_ptr<PasteKeys>> m_ways;
};

} // namespace talvo
