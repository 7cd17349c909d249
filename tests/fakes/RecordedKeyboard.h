#pragma once

// A kernel keyboard made of a pipe: what is written into `writeFd` is what the evdev keyboard tap reads,
// in the layout of a device node (one `input_event` after another). It reads as libevdev reads a device:
// a SYN_DROPPED drops the events up to the next report, after which the changes queued in `resync` come
// in resync mode; the end of the stream (the writer closed) is the keyboard going away.

#include "platform/linux/EvdevKeyboard.h"

#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace talvo {

struct Recording {
    int readFd = -1;
    int writeFd = -1;
    QList<int> heldAtOpen;
    /// What the keyboard's state says changed while events were dropped.
    QList<input_event> resync;

    /// A new pipe, neither end blocking; false when the system has none to give.
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            return false;
        readFd = fds[0];
        writeFd = fds[1];
        return true;
    }

    static input_event event(int type, int code, int value, quint32 ms) {
        input_event e{};
        e.input_event_sec = ms / 1000;
        e.input_event_usec = (ms % 1000) * 1000;
        e.type = quint16(type);
        e.code = quint16(code);
        e.value = value;
        return e;
    }

    /// Writes one event; false when the pipe is full or closed.
    bool write(const input_event& e) const { return ::write(writeFd, &e, sizeof e) == ssize_t(sizeof e); }
};

/// Reads `recording`, which outlives it; closes its read end when done.
class RecordedKeyboard : public EvdevKeyboard {
public:
    explicit RecordedKeyboard(Recording& recording) : m_recording(recording) {}
    ~RecordedKeyboard() override { ::close(m_recording.readFd); }

    int fd() const override { return m_recording.readFd; }
    QList<int> heldKeys() const override { return m_recording.heldAtOpen; }

    Read next(Mode mode, input_event& event) override {
        if (mode == Mode::resync) {
            if (m_recording.resync.isEmpty())
                return Read::again;
            event = m_recording.resync.takeFirst();
            return Read::event;
        }
        const Read read = readOne(event);
        if (read == Read::event && event.type == EV_SYN && event.code == SYN_DROPPED) {
            input_event lost{};
            while (readOne(lost) == Read::event && !(lost.type == EV_SYN && lost.code == SYN_REPORT)) {
            }
            return Read::dropped;
        }
        return read;
    }

private:
    Read readOne(input_event& event) {
        const ssize_t n = ::read(m_recording.readFd, &event, sizeof event);
        if (n == ssize_t(sizeof event))
            return Read::event;
        if (n < 0 && errno == EAGAIN)
            return Read::again;
        return Read::gone;
    }

    Recording& m_recording;
};

} // namespace talvo
