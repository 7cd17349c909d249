#pragma once

// The active-application port on X11: follows the window manager's _NET_ACTIVE_WINDOW and describes
// the window's process by _NET_WM_PID, WM_CLASS and its desktop file.
// Main thread only: the display connection is read by a socket notifier on its event loop.

#include "platform/ActiveApplicationWatcher.h"
#include "platform/linux/DesktopFileIndex.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

struct _XDisplay;
class QSocketNotifier;

namespace talvo {

class X11ActiveWindowWatcher : public QObject, public ActiveApplicationWatcher {
    Q_OBJECT
public:
    explicit X11ActiveWindowWatcher(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11ActiveWindowWatcher() override;

    bool start(Handler handler) override;
    std::optional<RunningApplication> frontmost() override;

private:
    bool open();
    void processPendingEvents();
    std::optional<RunningApplication> describe(unsigned long window);
    QByteArray windowProperty(unsigned long window, const char* name, unsigned long type);

    QByteArray m_displayName;
    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;
    unsigned long m_activeAtom = 0;
    QSocketNotifier* m_notifier = nullptr;
    Handler m_handler;
    qint64 m_lastPid = -1;
    DesktopFileIndex m_desktopFiles;
};

} // namespace talvo
