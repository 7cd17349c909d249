#pragma once

// Window activation by the window manager's _NET_ACTIVE_WINDOW request, and the paste shortcut posted
// through XTest, on a connection of its own.

#include "platform/DesktopInput.h"

#include <QByteArray>

struct _XDisplay;

namespace talvo {

class X11DesktopInput : public DesktopInput {
public:
    explicit X11DesktopInput(QByteArray displayName = {});
    ~X11DesktopInput() override;

    bool activate(const RunningApplication& app) override;
    void postPaste(bool terminal) override;

    /// Whether the display can be reached and offers XInput2 and XTest, which watching and posting
    /// keys need.
    static bool displaySupportsInput(const QByteArray& displayName = {});

private:
    bool open();
    /// The topmost managed window of process `pid`, 0 when there is none.
    unsigned long windowOf(qint64 pid);

    QByteArray m_displayName;
    _XDisplay* m_display = nullptr;
};

} // namespace talvo
