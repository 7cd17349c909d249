#pragma once

// The active-application port where the display server cannot tell (a Wayland session): the
// accessibility bus's focus events name the application whose window took the focus, on every desktop.
// Its process gives the desktop-file id through the same index as on X11, so the application
// categories read the same identifiers. Main thread only; the events come through the GLib main loop
// Qt runs on.

#include "platform/ActiveApplicationWatcher.h"
#include "platform/linux/DesktopFileIndex.h"

#include <QObject>

typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiAccessible AtspiAccessible;

namespace talvo {

class AtspiActiveApplicationWatcher : public QObject, public ActiveApplicationWatcher {
    Q_OBJECT
public:
    explicit AtspiActiveApplicationWatcher(QObject* parent = nullptr);
    ~AtspiActiveApplicationWatcher() override;

    bool start(Handler handler) override;
    std::optional<RunningApplication> frontmost() override;

    /// For the listener: `object` took or lost the focus.
    void focusChanged(AtspiAccessible* object, bool focused);

private:
    std::optional<RunningApplication> describe(AtspiAccessible* application);

    bool m_ready = false;
    AtspiEventListener* m_listener = nullptr;
    Handler m_handler;
    std::optional<RunningApplication> m_front;
    DesktopFileIndex m_desktopFiles;
};

} // namespace talvo
