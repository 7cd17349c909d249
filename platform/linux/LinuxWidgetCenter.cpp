/*
 * Tells the widgets to reload by broadcasting a D-Bus signal that names no receiver and expects no
 * answer, and does nothing when the bus is not connected.
 */
#include "platform/linux/LinuxWidgetCenter.h"

#include <QDBusMessage>

namespace talvo {

LinuxWidgetCenter::LinuxWidgetCenter() : LinuxWidgetCenter(QDBusConnection::sessionBus()) {}

LinuxWidgetCenter::LinuxWidgetCenter(QDBusConnection bus) : m_bus(std::move(bus)) {}

void LinuxWidgetCenter::reloadAllTimelines() {
    if (!m_bus.isConnected())
        return;
    m_bus.send(QDBusMessage::createSignal(QLatin1StringView(widgetReloadPath),
                                          QLatin1StringView(widgetReloadInterface),
                                          QLatin1StringView(widgetReloadSignal)));
}

} // namespace talvo
