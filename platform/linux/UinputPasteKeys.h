#pragma once

// The paste shortcut typed by a keyboard of our own made through uinput, which every desktop reads like
// a real one. It needs /dev/uinput writable by the user: the package's udev rule gives the seat's user
// access. The keyboard is made once and kept, since a desktop takes a moment to take up a new device.

#include "platform/linux/PasteKeys.h"

#include <QString>

#include <linux/input.h>

#include <memory>

namespace talvo {

/// Where the keyboard's events go: /dev/uinput, or a recorder in tests.
class UinputDevice {
public:
    virtual ~UinputDevice() = default;
    /// Makes a keyboard offering `keys`; false when the device cannot be opened or made.
    virtual bool create(const QList<unsigned>& keys) = 0;
    /// Writes `count` events in one go; false when the device refused them.
    virtual bool write(const input_event* events, size_t count) = 0;
};

/// The kernel's device at `path`.
std::unique_ptr<UinputDevice> openUinput(const QString& path = QStringLiteral("/dev/uinput"));

class UinputPasteKeys : public PasteKeys {
public:
    explicit UinputPasteKeys(std::unique_ptr<UinputDevice> device);

    InputBackendStatus status() const override;
    void postPaste(bool terminal) override;

private:
    std::unique_ptr<UinputDevice> m_device;
    bool m_created = false;
};

} // namespace talvo
