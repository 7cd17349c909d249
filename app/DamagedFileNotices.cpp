#include "app/DamagedFileNotices.h"

#include "model/DamagedFile.h"

#include <QDir>
#include <QFileInfo>

namespace talvo {

DamagedFileNotices::DamagedFileNotices(Notifications& notifications, QObject* parent)
    : QObject(parent), m_notifications(notifications) {
    // Files may be kept aside on any thread; the notification is posted from the main thread.
    setDamagedFileListener([this](const QString& path, const QString& keptAs) {
        QMetaObject::invokeMethod(
            this, [this, path, keptAs] { m_notifications.post(notice(path, keptAs)); }, Qt::QueuedConnection);
    });
}

DamagedFileNotices::~DamagedFileNotices() {
    setDamagedFileListener({});
}

NotificationRequest DamagedFileNotices::notice(const QString& path, const QString& keptAs) {
    NotificationRequest request;
    request.identifier = QStringLiteral("damaged-") + keptAs;
    request.title = QStringLiteral("Talvo couldn't read “%1”").arg(QFileInfo(path).fileName());
    request.body = QStringLiteral("It is kept unchanged as “%1” in %2, where you can open it.")
                       .arg(QFileInfo(keptAs).fileName(), QDir::toNativeSeparators(QFileInfo(keptAs).path()));
    request.userInfo = {{QStringLiteral("damagedFile"), keptAs}};
    return request;
}

} // namespace talvo
