#pragma once

// The desktop's do-not-disturb mode (the notification banners silenced), as far as the desktop lets
// Talvo see it. Main thread.

#include <functional>

namespace talvo {

class DoNotDisturb {
public:
    using ChangeHandler = std::function<void(bool on)>;

    virtual ~DoNotDisturb() = default;

    /// Whether do-not-disturb is on now; false where the desktop cannot be observed.
    virtual bool isOn() const = 0;
    /// Called on the main thread each time the mode turns on or off.
    void setChangeHandler(ChangeHandler handler) { m_handler = std::move(handler); }

protected:
    void changed(bool on) const {
        if (m_handler)
            m_handler(on);
    }

private:
    ChangeHandler m_handler;
};

} // namespace talvo
