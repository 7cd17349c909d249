#pragma once

// What every client of the desktop portal (org.freedesktop.portal.Desktop) shares: its name and object,
// where the answer to a request comes, and the handle of a session it created.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariant>

namespace talvo::portal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

/// The object whose Response answers a request made on `bus` with the handle token `token`. The portal
/// names it from the caller's unique name and the token, so it can be followed before the call is
/// made and no answer comes first.
inline QString requestPath(const QDBusConnection& bus, const QString& token) {
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

/// The session handle of a CreateSession answer: documented as a string, sent by some portals as an
/// object path. Empty when the answer has none.
inline QString sessionHandle(const QVariantMap& results) {
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    return handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                               : handle.toString();
}

} // namespace talvo::portal
