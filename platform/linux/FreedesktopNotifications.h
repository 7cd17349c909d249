#pragma once

// Notifications through the desktop's org.freedesktop.Notifications service on the session bus.
// Main thread only: replies and signals arrive on its event loop.

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace talvo {

class FreedesktopNotifications : public QObject, public Notifications {
    Q_OBJECT
public:
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);

    void registerCategory(const QString& category, const QList<NotificationAction>& actions) override;
    void post(const NotificationRequest& request) override;
    void checkServer(std::function<void(bool)> answered) override;

    /// How long a server may take to answer the check before it counts as absent.
    static constexpr int serverCheckTimeoutMs = 3000;

    /// Notifications shown and not yet answered or closed.
    qsizetype pendingCount() const { return m_shown.size(); }

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    void send(const NotificationRequest& request);

    QDBusConnection m_bus;
    QHash<QString, QList<NotificationAction>> m_categories;
    QHash<uint, NotificationRequest> m_shown;
    // Whether the server reads the body as markup; posts wait for its answer.
    bool m_bodyMarkup = true;
    bool m_capabilitiesKnown = false;
    QList<NotificationRequest> m_waiting;
};

} // namespace talvo
