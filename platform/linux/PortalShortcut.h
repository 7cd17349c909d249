#pragma once

// One shortcut as the desktop portal's global shortcuts pass them on the bus (a(sa{sv})): its id and its
// properties ("description", "preferred_trigger" when binding; "description", "trigger_description" in
// answers). Register with qDBusRegisterMetaType<QList<PortalShortcut>>() before use.

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace talvo {

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace talvo

Q_DECLARE_METATYPE(talvo::PortalShortcut)
