#pragma once

// The port that reports which application the user brings to the front.

#include <QString>

#include <functional>
#include <optional>

namespace talvo {

/// A running application as the desktop shows it. Two values are the same application when they are
/// the same process.
struct RunningApplication {
    qint64 pid = 0;
    /// Its name as the user sees it.
    QString name;
    /// The desktop-file id where one is known; it plays the part of a bundle identifier.
    std::optional<QString> bundleID;

    friend bool operator==(const RunningApplication& a, const RunningApplication& b) {
        return a.pid == b.pid;
    }
};

class ActiveApplicationWatcher {
public:
    using Handler = std::function<void(const RunningApplication&)>;

    virtual ~ActiveApplicationWatcher() = default;

    /// Starts reporting each activation to `handler` on the main thread; false when the desktop cannot
    /// tell (nothing is reported then).
    virtual bool start(Handler handler) = 0;
    /// The application in front now, when the desktop can tell.
    virtual std::optional<RunningApplication> frontmost() = 0;
};

} // namespace talvo
