#pragma once

// The desktop's notification service for tests: python3-dbusmock's notification daemon on a private
// bus. Its mock interface tells which calls it received and plays the user's clicks and dismissals.

#include "fakes/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>

namespace talvo {

class MockNotificationDaemon {
public:
    /// Starts the daemon on `bus`, which must outlive it; `capabilities` replace the daemon's own list
    /// ("actions body").
    explicit MockNotificationDaemon(PrivateBus& bus, const QStringList& capabilities = {}) : m_bus(bus) {
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                              QStringLiteral("notification_daemon")};
        if (!capabilities.isEmpty())
            arguments << QStringLiteral("--parameters")
                      << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities.join(u' '));
        m_bus.start(QStringLiteral("/usr/bin/python3"), arguments);
    }

    /// Waits until the daemon serves the notification name; false when it never came up.
    bool waitUntilReady() const {
        return m_bus.isUp() && m_bus.waitForName(QStringLiteral("org.freedesktop.Notifications"));
    }

    /// The arguments of every Notify call the daemon received, oldest first.
    QList<QVariantList> notifyCalls() const {
        const QDBusMessage reply = mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
        QList<QVariantList> calls;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            list.beginStructure();
            quint64 time = 0;
            QVariantList arguments;
            list >> time >> arguments;
            list.endStructure();
            calls << arguments;
        }
        list.endArray();
        return calls;
    }

    /// Emits one of the service's signals ("ActionInvoked", "us"); true when the daemon accepted.
    bool emitSignal(const QString& name, const QString& signature, const QVariantList& arguments) const {
        return mockCall(QStringLiteral("EmitSignal"),
                        {QStringLiteral("org.freedesktop.Notifications"), name, signature, arguments})
                   .type() == QDBusMessage::ReplyMessage;
    }

    /// A call on the daemon's mock interface.
    QDBusMessage mockCall(const QString& method, const QVariantList& arguments) const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(arguments);
        return m_bus.connection().call(call);
    }

private:
    PrivateBus& m_bus;
};

} // namespace talvo
