#pragma once

// The desktop's notification service for tests: python3-dbusmock's notification daemon on a private
// bus. It records every Notify call, and its mock interface plays the user's answers.

#include "fakes/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QList>
#include <QStringList>
#include <QVariantList>

namespace talvo {

class MockNotificationDaemon {
public:
    /// Starts the daemon on `bus`; `capabilities` replaces the ones it announces.
    explicit MockNotificationDaemon(PrivateBus& bus, const QStringList& capabilities = {}) : m_bus(bus) {
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                              QStringLiteral("notification_daemon")};
        if (!capabilities.isEmpty())
            arguments << QStringLiteral("--parameters")
                      << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities.join(u' '));
        bus.start(QStringLiteral("/usr/bin/python3"), arguments);
    }

    /// Waits until the service has its name on the bus.
    bool waitUntilUp() const {
        return m_bus.isUp() && m_bus.waitForName(QStringLiteral("org.freedesktop.Notifications"));
    }

    QDBusMessage mockCall(const QString& method, const QVariantList& arguments) const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(arguments);
        return m_bus.connection().call(call);
    }

    /// The arguments of every Notify call so far, oldest first.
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

    /// Emits a signal of the service, as the desktop does when the user answers; true when sent.
    bool emitSignal(const QString& name, const QString& signature, const QVariantList& arguments) const {
        return mockCall(QStringLiteral("EmitSignal"),
                        {QStringLiteral("org.freedesktop.Notifications"), name, signature, arguments})
                   .type() == QDBusMessage::ReplyMessage;
    }

private:
    PrivateBus& m_bus;
};

} // namespace talvo
