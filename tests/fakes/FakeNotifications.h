#pragma once

#include "platform/Notifications.h"

#include <QHash>
#include <vector>

namespace talvo {

/// Keeps the categories and the posted notifications; answer() plays the user's response to one.
class FakeNotifications : public Notifications {
public:
    void registerCategory(const QString& category, const QList<NotificationAction>& actions) override {
        categories.insert(category, actions);
    }
    void post(const NotificationRequest& request) override { posted.push_back(request); }
    /// Answers at once with `serverAnswers`.
    void checkServer(std::function<void(bool)> answered) override {
        ++serverChecks;
        answered(serverAnswers);
    }

    /// The user answers the posted notification `index` with `action`.
    void answer(std::size_t index, const QString& action) const {
        const NotificationRequest& request = posted.at(index);
        respond({action, request.identifier, request.category, request.userInfo});
    }

    QHash<QString, QList<NotificationAction>> categories;
    std::vector<NotificationRequest> posted;
    bool serverAnswers = true;
    int serverChecks = 0;
};

} // namespace talvo
