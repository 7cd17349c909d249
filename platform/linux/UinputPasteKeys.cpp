/*
 * Types the paste shortcut through a virtual keyboard that the kernel provides. The constructor
 * asks the device for the three keys of the shortcut, and the result decides both what status()
 * reports and whether postPaste() does anything. postPaste() builds the complete sequence of
 * presses and releases first and then passes it to the device in one call. The kernel device owns
 * the file descriptor, and its keyboard exists until the destructor gives both up.
 */
#include "platform/linux/UinputPasteKeys.h"

#include <QList>

#include <linux/uinput.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace talvo {

namespace {

class KernelUinput : public UinputDevice {
public:
    explicit KernelUinput(QString path) : m_path(std::move(path)) {}
    ~KernelUinput() override {
        if (m_fd >= 0) {
            ioctl(m_fd, UI_DEV_DESTROY);
            ::close(m_fd);
        }
    }

    bool create(const QList<unsigned>& keys) override {
        m_fd = ::open(m_path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        // Event types and keys must be declared before UI_DEV_CREATE, since the kernel drops
        // events for keys the device did not announce. After one failure the remaining calls are
        // skipped.
        bool ok = ioctl(m_fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(m_fd, UI_SET_EVBIT, EV_SYN) == 0;
        for (unsigned key : keys)
            ok = ok && ioctl(m_fd, UI_SET_KEYBIT, key) == 0;
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        // The structure starts zeroed and the copy stops one byte short, so the name keeps its
        // closing zero.
        std::strncpy(setup.name, "Talvo paste keyboard", UINPUT_MAX_NAME_SIZE - 1);
        ok = ok && ioctl(m_fd, UI_DEV_SETUP, &setup) == 0 && ioctl(m_fd, UI_DEV_CREATE) == 0;
        if (!ok) {
            ::close(m_fd);
            // With no descriptor left, the destructor neither destroys nor closes anything.
            m_fd = -1;
        }
        return ok;
    }

    bool write(const input_event* events, size_t count) override {
        const auto* bytes = reinterpret_cast<const char*>(events);
        size_t left = count * sizeof(input_event);
        while (left > 0) {
            const ssize_t n = ::write(m_fd, bytes, left);
            // A signal that interrupts the write is no refusal, so the same bytes are tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            left -= size_t(n);
        }
        return true;
    }

private:
    QString m_path;
    int m_fd = -1;
};

input_event event(unsigned short type, unsigned short code, int value) {
    // The time stays zero, as the kernel stamps the events itself.
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

} // namespace

std::unique_ptr<UinputDevice> openUinput(const QString& path) {
    return std::make_unique<KernelUinput>(path);
}

UinputPasteKeys::UinputPasteKeys(std::unique_ptr<UinputDevice> device) : m_device(std::move(device)) {
    m_created = m_device && m_device->create({pastekey::leftControl, pastekey::leftShift, pastekey::v});
}

InputBackendStatus UinputPasteKeys::status() const {
    if (m_created)
        return {true, {}, {}};
    return {false, QStringLiteral("Talvo may not make a keyboard to type with (/dev/uinput)."),
            QStringLiteral("Install Talvo's package, whose udev rule allows it, then log in again.")};
}

void UinputPasteKeys::postPaste(bool terminal) {
    if (!m_created)
        return;
    // Each key change is followed by a report, so the desktop sees the modifiers down before the V.
    QList<input_event> events;
    const auto change = [&events](unsigned key, int value) {
        events << event(EV_KEY, key, value) << event(EV_SYN, SYN_REPORT, 0);
    };
    change(pastekey::leftControl, 1);
    if (terminal)
        change(pastekey::leftShift, 1);
    change(pastekey::v, 1);
    change(pastekey::v, 0);
    if (terminal)
        change(pastekey::leftShift, 0);
    change(pastekey::leftControl, 0);
    // With Shift there are six key changes and so twelve events; without it, four changes and
    // eight events.
    m_device->write(events.constData(), size_t(events.size()));
}

} // namespace talvo
