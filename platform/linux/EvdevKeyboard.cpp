#include "platform/linux/EvdevKeyboard.h"

#include <QFile>

#include <libevdev/libevdev.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace talvo {

namespace {

// A device counts as a keyboard when it has a key the monitor watches; mice, power buttons and lid
// switches report keys too, but none of these.
bool hasWatchedKey(const libevdev* dev) {
    for (unsigned code : {KEY_ESC, KEY_ENTER, KEY_LEFTCTRL, KEY_RIGHTCTRL, KEY_RIGHTALT, KEY_RIGHTMETA,
                          KEY_COMPOSE, KEY_FN}) {
        if (libevdev_has_event_code(dev, EV_KEY, code))
            return true;
    }
    return false;
}

class LibevdevKeyboard : public EvdevKeyboard {
public:
    LibevdevKeyboard(int fd, libevdev* dev) : m_fd(fd), m_dev(dev) {}
    ~LibevdevKeyboard() override {
        libevdev_free(m_dev);
        ::close(m_fd);
    }
    LibevdevKeyboard(const LibevdevKeyboard&) = delete;
    LibevdevKeyboard& operator=(const LibevdevKeyboard&) = delete;

    int fd() const override { return m_fd; }

    Read next(Mode mode, input_event& event) override {
        const unsigned flags = mode == Mode::resync ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL;
        const int rc = libevdev_next_event(m_dev, flags, &event);
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS)
            return Read::event;
        // In normal mode this is the SYN_DROPPED itself; in resync mode, one change of the state.
        if (rc == LIBEVDEV_READ_STATUS_SYNC)
            return mode == Mode::resync ? Read::event : Read::dropped;
        if (rc == -EAGAIN || rc == -EINTR)
            return Read::again;
        return Read::gone; // -ENODEV once unplugged
    }

    QList<int> heldKeys() const override {
        QList<int> held;
        for (int code = 0; code <= KEY_MAX; ++code) {
            if (libevdev_get_event_value(m_dev, EV_KEY, unsigned(code)) == 1)
                held << code;
        }
        return held;
    }

private:
    int m_fd;
    libevdev* m_dev;
};

} // namespace

std::unique_ptr<EvdevKeyboard> EvdevKeyboard::open(const QString& path, OpenError& error) {
    error = OpenError::none;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = (errno == EACCES || errno == EPERM) ? OpenError::noPermission : OpenError::unreadable;
        return nullptr;
    }
    libevdev* dev = nullptr;
    const int rc = libevdev_new_from_fd(fd, &dev);
    if (rc < 0 || !hasWatchedKey(dev)) {
        // ENOTTY: a node that is no input device at all.
        error = (rc < 0 && rc != -ENOTTY && rc != -EINVAL) ? OpenError::unreadable : OpenError::notAKeyboard;
        if (dev)
            libevdev_free(dev);
        ::close(fd);
        return nullptr;
    }
    // Key times on the monotonic clock: a change of the wall clock must not stretch or shorten a hold.
    libevdev_set_clock_id(dev, CLOCK_MONOTONIC);
    return std::make_unique<LibevdevKeyboard>(fd, dev);
}

} // namespace talvo
