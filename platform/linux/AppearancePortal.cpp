/*
 * Keeps one optional dark flag in step with the desktop's colour scheme. The constructor
 * subscribes to the portal's change signal, then sends one asynchronous read. The reply and later
 * signals both have their variant wrapping removed and end in `set`, which alone writes the flag
 * and emits `changed`. Until the reply arrives through the event loop, the flag stays empty.
 */
#include "platform/linux/AppearancePortal.h"

#include "platform/linux/DBusTypes.h"
#include "platform/linux/DesktopPortal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace talvo {

namespace {

const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.freedesktop.appearance");
const QString key = QStringLiteral("color-scheme");

// The first version of Read wraps the value in one variant more than its signal does.
QVariant unwrapped(QVariant value) {
    // Peels however many layers there are, so a value wrapped twice, once or not at all comes out
    // the same.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

std::optional<bool> AppearancePortal::fromColorScheme(uint value) {
    switch (value) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

AppearancePortal::AppearancePortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    if (!m_bus.isConnected())
        return;
    registerDBusTypes(); // the signal's slot takes a variant
    // Subscribed before the read is sent, so a change made while the reply is pending is not
    // missed.
    m_bus.connect(portal::service, portal::path, interface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portal::service, portal::path, interface, QStringLiteral("Read"));
    read.setArguments({group, key});
    // A portal that is started on demand may take a moment; the window shows meanwhile with the palette.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // An error reply, a timeout included, leaves the flag as it was.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            set(unwrapped(reply.arguments().constFirst()));
    });
}

void AppearancePortal::onSettingChanged(const QString& changedGroup, const QString& changedKey,
                                        const QDBusVariant& value) {
    if (changedGroup == group && changedKey == key)
        set(unwrapped(value.variant()));
}

void AppearancePortal::set(const QVariant& value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    const std::optional<bool> dark = ok ? fromColorScheme(scheme) : std::nullopt;
    // A first answer of 0 maps to none, equals the initial empty flag and so emits nothing.
    if (dark == m_dark)
        return;
    // Stored before the signal, so that slots calling `prefersDark` get the new value.
    m_dark = dark;
    emit changed();
}

} // namespace talvo
