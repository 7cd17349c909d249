#pragma once

#include "platform/WidgetCenter.h"

#include <QDBusConnection>

namespace talvo {

/// Broadcasts the reload signal on the session bus; `talvo-widgets` listens for it. Without a bus the
/// widgets still catch up when the file is replaced, so a failed send is of no consequence.
class LinuxWidgetCenter : public WidgetCenter {
public:
    LinuxWidgetCenter();
    explicit LinuxWidgetCenter(QDBusConnection bus);
    void reloadAllTimelines() override;

private:
    QDBusConnection m_bus;
};

} // namespace talvo
