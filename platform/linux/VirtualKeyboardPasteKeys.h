#pragma once

// The paste shortcut typed through the compositor's virtual-keyboard protocol (wlroots desktops): a
// keyboard of our own with a US keymap, made once, whose keys go to the focused window.

#include "platform/linux/PasteKeys.h"

#include <QByteArray>

#include <memory>

struct zwp_virtual_keyboard_v1;

namespace talvo {

class WaylandClient;

class VirtualKeyboardPasteKeys : public PasteKeys {
public:
    /// `displayName` empty: $WAYLAND_DISPLAY.
    explicit VirtualKeyboardPasteKeys(const QByteArray& displayName = {});
    ~VirtualKeyboardPasteKeys() override;

    InputBackendStatus status() const override;
    void postPaste(bool terminal) override;

private:
    void key(unsigned code, bool down);
    void modifiers(unsigned depressed);

    std::unique_ptr<WaylandClient> m_client;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    unsigned m_controlMask = 0;
    unsigned m_shiftMask = 0;
};

} // namespace talvo
