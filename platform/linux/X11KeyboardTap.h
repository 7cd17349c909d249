#pragma once

// The keyboard port on X11: XInput2 raw key events on the root window show every key of the desktop
// (they cannot be dropped), and passive key grabs keep the grabbed keys from the other clients.
// Main thread only: both display connections are read by socket notifiers on its event loop.

#include "platform/KeyboardTap.h"
#include "platform/linux/KeyTranslator.h"

#include <QByteArray>
#include <QObject>

struct _XDisplay;
class QSocketNotifier;

namespace talvo {

class X11KeyboardTap : public QObject, public KeyboardTap {
    Q_OBJECT
public:
    /// `displayName` empty: the display of $DISPLAY.
    explicit X11KeyboardTap(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11KeyboardTap() override;

    bool install(Handler handler) override;
    bool isInstalled() const override { return m_display != nullptr; }
    void enable() override {}
    void setGrabs(unsigned grabs) override;
    unsigned refusedGrabs() const override { return m_refused; }
    void retryGrabs() override;

    /// Every event already received is handled now.
    void processPendingEvents();

private:
    enum class KeymapLoad { first, reload };
    void loadKeymap(KeymapLoad load);
    /// Grabs (or lets go of) the keys; false when another client holds one of them without modifiers.
    bool grabKeys(const QList<int>& keycodes, bool grab);
    QList<int> keycodesFor(unsigned grab) const;

    QByteArray m_displayName;
    _XDisplay* m_display = nullptr;
    // The server sends no raw events to the client that holds a core grab, so grabs live on a
    // connection of their own.
    _XDisplay* m_grabDisplay = nullptr;
    unsigned long m_root = 0;
    int m_xiOpcode = 0;
    int m_xkbEventBase = 0;
    QSocketNotifier* m_notifier = nullptr;
    QSocketNotifier* m_grabNotifier = nullptr;
    KeyTranslator m_translator;
    Handler m_handler;
    unsigned m_grabs = 0;
    unsigned m_refused = 0;
};

} // namespace talvo
