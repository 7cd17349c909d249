#pragma once

// Types exact key sequences into the test X server, as a user's keyboard would.

#include <QByteArray>
#include <QSet>

struct _XDisplay;

class XTestKeyboard {
public:
    /// `displayName` empty: the display of $DISPLAY.
    explicit XTestKeyboard(const QByteArray& displayName = {});
    ~XTestKeyboard();
    bool isOpen() const { return m_display != nullptr; }

    /// The key number of a keysym name ("Alt_R", "Menu"); 0 when the keymap has none.
    int keycode(const QByteArray& keysymName) const;
    /// Presses (true) or releases a key and waits until the server has taken the event.
    void key(const QByteArray& keysymName, bool press);
    void tap(const QByteArray& keysymName) {
        key(keysymName, true);
        key(keysymName, false);
    }

    /// Sets the root window's _NET_ACTIVE_WINDOW as a window manager would, to any window id.
    void announceActiveWindow(unsigned long window);

private:
    _XDisplay* m_display = nullptr;
    QSet<int> m_held; // keys pressed and not yet released
};
