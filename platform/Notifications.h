#pragma once

// User notifications with actions, and the user's answers to them. The desktop's notification service
// knows nothing of categories or user info, so the implementation remembers, per notification, what it
// was about and hands that back with the answer.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace talvo {

struct NotificationAction {
    QString identifier;
    QString title;
};

struct NotificationRequest {
    /// The caller's name for this notification ("meeting-…", a recording's id).
    QString identifier;
    /// Empty, or a registered category whose actions the notification offers.
    QString category;
    QString title;
    /// Plain text; the implementation escapes what the desktop would read as markup.
    QString body;
    /// Handed back with the answer ("app", "recording", …).
    QVariantMap userInfo;
    /// Shown without a sound.
    bool silent = false;
};

struct NotificationResponse {
    /// One of the category's action identifiers, defaultAction (the notification itself was clicked)
    /// or dismissAction (the user closed it).
    QString action;
    QString identifier;
    QString category;
    QVariantMap userInfo;
};

class Notifications {
public:
    using ResponseHandler = std::function<void(const NotificationResponse&)>;

    static inline const QString defaultAction = QStringLiteral("default");
    static inline const QString dismissAction = QStringLiteral("dismiss");

    virtual ~Notifications() = default;

    /// Registers `category` with the actions its notifications offer, replacing an earlier registration.
    virtual void registerCategory(const QString& category, const QList<NotificationAction>& actions) = 0;
    /// Shows the notification at once, with sound unless it is silent. Returns at once; a refusal is
    /// dropped silently.
    virtual void post(const NotificationRequest& request) = 0;
    /// Asks whether a notification server answers now (one may start or stop at any time); `answered`
    /// runs once, later, on the main thread, with the result.
    virtual void checkServer(std::function<void(bool answers)> answered) = 0;

    /// Called on the main thread for every answer the user gives.
    void setResponseHandler(ResponseHandler handler) { m_handler = std::move(handler); }

protected:
    void respond(const NotificationResponse& response) const {
        if (m_handler)
            m_handler(response);
    }

private:
    ResponseHandler m_handler;
};

} // namespace talvo
