#pragma once

// One keyboard of the kernel's input layer (a /dev/input/event* node), read through libevdev. It is
// never grabbed: the desktop goes on getting every key. The evdev keyboard tap reads keyboards only
// through this class, so that tests can put recorded event streams in the place of a device.

#include <QList>
#include <QString>

#include <linux/input.h>

#include <memory>

namespace talvo {

class EvdevKeyboard {
public:
    /// What `next` found.
    enum class Read {
        event,   ///< `event` holds the next event
        dropped, ///< the kernel dropped events (its buffer was full): read on in `resync` mode
        again,   ///< nothing more to read now (in `resync` mode: every change is told)
        gone,    ///< unplugged, or it can no longer be read
    };
    enum class Mode {
        normal,
        /// After `dropped`: each event tells a change the dropped events made (a key that went up
        /// meanwhile is released), until `again`.
        resync,
    };
    enum class OpenError { none, noPermission, notAKeyboard, unreadable };

    virtual ~EvdevKeyboard() = default;

    /// The descriptor that becomes readable when events wait (or the keyboard went away).
    virtual int fd() const = 0;
    /// The next event; times are on the monotonic clock.
    virtual Read next(Mode mode, input_event& event) = 0;
    /// The keys (KEY_* codes) that were down when it was opened.
    virtual QList<int> heldKeys() const = 0;

    /// Opens the device node at `path` without blocking and without grabbing it. Null, with `error`
    /// set, for a node this user may not read, for a device with none of the keys the trigger-key
    /// monitor watches (a mouse, a power button), and for one that cannot be read.
    static std::unique_ptr<EvdevKeyboard> open(const QString& path, OpenError& error);
};

} // namespace talvo
