/*
 * Sends notification requests to the desktop's server over D-Bus and turns the server's signals
 * back into responses. Posts queue in m_waiting until the capabilities query has finished, because
 * its outcome decides whether bodies are escaped. When Notify is answered, the id chosen by the
 * server is stored in m_shown with the request, and that entry lets a later click or close signal
 * be matched to its identifier, category and user info. A category has to be registered before a
 * request is sent for its buttons to appear.
 */
#include "platform/linux/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace talvo {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// The reason NotificationClosed gives when the user dismissed the notification; with other reasons
// the entry is dropped without a response.
constexpr uint closedByUser = 2;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // Naming the service makes the bus deliver only signals sent by its current owner.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    // A server without body markup shows entities literally, so escaping follows what it says it reads.
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    // Runs after a failed query as well: m_bodyMarkup then keeps its default of true, bodies are
    // escaped, and the queued posts still go out.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isValid())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        w->deleteLater();
        m_capabilitiesKnown = true;
        for (const NotificationRequest& request : std::exchange(m_waiting, {}))
            send(request);
    });
}

void FreedesktopNotifications::registerCategory(const QString& category,
                                                const QList<NotificationAction>& actions) {
    // Registering a category again replaces its actions, which affects only notifications sent
    // afterwards.
    m_categories.insert(category, actions);
}

void FreedesktopNotifications::post(const NotificationRequest& request) {
    if (m_capabilitiesKnown)
        send(request);
    else
        m_waiting.push_back(request);
}

void FreedesktopNotifications::send(const NotificationRequest& request) {
    // The desktop's "default" action is a click on the notification itself.
    QStringList actions{Notifications::defaultAction, QString()};
    // Actions travel as a flat list of key and label pairs, so a category with two actions makes
    // six strings here. An unknown category adds none and leaves just the default action.
    for (const NotificationAction& action : m_categories.value(request.category))
        actions << action.identifier << action.title;

    // Posting an identifier again replaces the notification shown under it.
    uint replaces = 0;
    // The id 0 asks the server for a new notification; an id found here asks it to replace that
    // one.
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
        if (it.value().identifier == request.identifier)
            replaces = it.key();

    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("talvo"));
    if (request.silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    else
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));

    QDBusMessage message = call(QStringLiteral("Notify"));
    // The order and types must match Notify's signature, so replaces stays a uint. The final -1
    // leaves the display time to the server.
    message << QStringLiteral("Talvo") << replaces << QStringLiteral("talvo") << request.title
            << (m_bodyMarkup ? request.body.toHtmlEscaped() : request.body) << actions << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    // The request is captured by value because the reply arrives after send() has returned.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request, replaces](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (!reply.isValid())
                    return;
                // The server may answer with the old id or a new one; removing the old entry first
                // leaves a single entry either way. After a failed call the old entry stays.
                if (replaces != 0)
                    m_shown.remove(replaces);
                m_shown.insert(reply.value(), request);
            });
}

void FreedesktopNotifications::checkServer(std::function<void(bool)> answered) {
    // Any reply counts, and the call starts a server the bus can activate; a name nobody owns fails at once.
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call(QStringLiteral("GetServerInformation")), serverCheckTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                answered(!w->isError());
            });
}

// Ids that are not in m_shown are ignored. The entry is copied and erased before respond(), so a
// close signal that follows the click finds nothing and gives no second response.
void FreedesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    const auto it = m_shown.constFind(id);
    if (it == m_shown.cend())
        return;
    const NotificationRequest request = it.value();
    m_shown.erase(it);
    respond({actionKey, request.identifier, request.category, request.userInfo});
}

// Expiry also ends here: the entry goes, but only a dismissal by the user is reported.
void FreedesktopNotifications::onClosed(uint id, uint reason) {
    const auto it = m_shown.constFind(id);
    if (it == m_shown.cend())
        return;
    const NotificationRequest request = it.value();
    m_shown.erase(it);
    if (reason == closedByUser)
        respond({Notifications::dismissAction, request.identifier, request.category, request.userInfo});
}

} // namespace talvo
