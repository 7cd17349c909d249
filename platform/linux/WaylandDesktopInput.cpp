/*
 * Tries the given ways of typing in order and uses the first that works.
 */
#include "platform/linux/WaylandDesktopInput.h"

namespace talvo {

WaylandDesktopInput::WaylandDesktopInput(std::vector<std::unique_ptr<PasteKeys>> ways)
    : m_ways(std::move(ways)) {}

void WaylandDesktopInput::postPaste(bool terminal) {
    for (const auto& way : m_ways) {
        // The status is asked at each paste, so a way that starts working later is picked up.
        if (way->status().works) {
            way->postPaste(terminal);
            return;
        }
    }
}

InputBackendStatus WaylandDesktopInput::status() const {
    for (const auto& way : m_ways) {
        if (way->status().works)
            return {true, {}, {}};
    }
    // The first way with a step that fixes it says what to do.
    for (const auto& way : m_ways) {
        const InputBackendStatus status = way->status();
        if (!status.fix.isEmpty())
            return status;
    }
    // No way offers a fix, so the first one's reason stands.
    if (!m_ways.empty())
        return m_ways.front()->status();
    return {false, QStringLiteral("Talvo has no way to type on this desktop."), {}};
}

bool WaylandDesktopInput::request() {
    for (const auto& way : m_ways) {
        // Stops at the first way that had something to ask, so the user gets one request at a
        // time.
        if (way->request())
            return true;
    }
    return false;
}

} // namespace talvo
