#pragma once

// The port that tells whether a compositing manager runs on the desktop. Without one, a window's
// translucent pixels are shown as they are, dark, instead of blended with what lies behind: a
// translucent window then has to be cut to the shape of what it draws.

#include <QObject>

#include <functional>

namespace talvo {

class Compositing {
public:
    using Handler = std::function<void(bool active)>;

    virtual ~Compositing() = default;
    /// Whether a compositing manager runs now.
    virtual bool isActive() = 0;
    /// Reports each start or stop of a compositing manager to `handler`, on the main thread, for as
    /// long as `context` lives.
    virtual void watch(QObject* context, Handler handler) = 0;
};

} // namespace talvo
