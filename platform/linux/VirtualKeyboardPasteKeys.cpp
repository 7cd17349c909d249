/*
 * Types the paste shortcut through a keyboard object that the Wayland compositor makes for this
 * client. The constructor needs the manager global and a seat, compiles a keymap, hands it over in
 * a memory file, and keeps the keyboard only if the compositor answers afterwards. A null
 * m_keyboard is the one sign of failure, which status() and postPaste() both go by. The modifier
 * masks come from the same keymap, so they agree with what the compositor decodes.
 */
#include "platform/linux/VirtualKeyboardPasteKeys.h"

#include "platform/linux/WaylandClient.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QElapsedTimer>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace talvo {

namespace {

constexpr auto managerName = "zwp_virtual_keyboard_manager_v1";

// The keymap goes to the compositor as a sealed memory file holding its text with a closing zero.
int keymapFile(const char* text, size_t size) {
    const int fd = memfd_create("talvo-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t done = 0;
    // A write may take only part of the text, so it goes on from where the last one stopped.
    while (done < size) {
        const ssize_t n = ::write(fd, text + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += size_t(n);
    }
    return fd;
}

// Milliseconds since the first call. The protocol leaves the starting point open, so only
// differences count; the value wraps after about 49 days.
quint32 now() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(clock.elapsed());
}

} // namespace

VirtualKeyboardPasteKeys::VirtualKeyboardPasteKeys(const QByteArray& displayName)
    : m_client(std::make_unique<WaylandClient>(
          displayName, std::map<std::string, std::pair<const wl_interface*, uint32_t>>{
                           {managerName, {&zwp_virtual_keyboard_manager_v1_interface, 1}}})) {
    auto* manager = static_cast<zwp_virtual_keyboard_manager_v1*>(m_client->global(managerName));
    if (!manager || !m_client->seat())
        return;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap) {
        // The protocol takes modifiers as bits by their index in the keymap: Control at index 2
        // gives 4, Shift at index 0 gives 1, and both together 5.
        m_controlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        m_shiftMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        // The closing zero is part of the size, both in the file and in what the compositor is
        // told.
        const size_t size = text ? std::strlen(text) + 1 : 0;
        const int fd = text ? keymapFile(text, size) : -1;
        if (fd >= 0) {
            m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, m_client->seat());
            // The keymap has to be sent before any key. The client library duplicates the
            // descriptor when it queues the request, so ours can be closed right after.
            zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
            ::close(fd);
        }
        free(text);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    // A compositor that refuses us closes the connection here.
    if (m_keyboard && !m_client->roundtrip()) {
        m_keyboard = nullptr;
    }
}

VirtualKeyboardPasteKeys::~VirtualKeyboardPasteKeys() {
    // This runs before m_client is destroyed, while the connection the keyboard belongs to still
    // exists. The roundtrip lets the compositor take in earlier keys first.
    if (m_keyboard && m_client->roundtrip())
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
}

InputBackendStatus VirtualKeyboardPasteKeys::status() const {
    if (m_keyboard)
        return {true, {}, {}};
    return {false, QStringLiteral("This desktop has no virtual keyboard for Talvo to type with."), {}};
}

void VirtualKeyboardPasteKeys::key(unsigned code, bool down) {
    zwp_virtual_keyboard_v1_key(m_keyboard, now(), code,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void VirtualKeyboardPasteKeys::modifiers(unsigned depressed) {
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, depressed, 0, 0, 0);
}

void VirtualKeyboardPasteKeys::postPaste(bool terminal) {
    if (!m_keyboard)
        return;
    unsigned mods = m_controlMask;
    key(pastekey::leftControl, true);
    if (terminal) {
        mods |= m_shiftMask;
        key(pastekey::leftShift, true);
    }
    // Key events alone do not set the modifier state, so it is sent on its own, before V goes
    // down, and cleared at the end.
    modifiers(mods);
    key(pastekey::v, true);
    key(pastekey::v, false);
    if (terminal)
        key(pastekey::leftShift, false);
    key(pastekey::leftControl, false);
    modifiers(0);
    // Requests only gather in the client's buffer until they are flushed.
    m_client->flush();
}

} // namespace talvo
