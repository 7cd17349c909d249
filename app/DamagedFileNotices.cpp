/*
 * Turns two kinds of file trouble, a file kept aside and a change that could not be written, into
 * desktop notifications. The constructor registers one listener for each, and both hand their news
 * over to this object's thread before posting. The texts are built from the arguments alone. The
 * listeners hold a plain pointer to the object, so the destructor takes them out again.
 */
#include "app/DamagedFileNotices.h"

#include "model/DamagedFile.h"
#include "model/SaveFailures.h"

#include <QDir>
#include <QFileInfo>

namespace talvo {

DamagedFileNotices::DamagedFileNotices(Notifications& notifications, QObject* parent)
    : QObject(parent), m_notifications(notifications) {
    // Files may be kept aside on any thread; the notification is posted from the main thread.
    setDamagedFileListener([this](const QString& path, const QString& keptAs, AsideReason reason) {
        // The strings are captured by copy because the call runs later, from the event loop. Qt
        // drops it if this object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, path, keptAs, reason] { m_notifications.post(notice(path, keptAs, reason)); },
            Qt::QueuedConnection);
    });
    setSaveFailureListener([this](const QString& change, const QString& reason) {
        QMetaObject::invokeMethod(
            this, [this, change, reason] { m_notifications.post(saveFailureNotice(change, reason)); },
            Qt::QueuedConnection);
    });
}

DamagedFileNotices::~DamagedFileNotices() {
    // An empty function replaces each listener, so no later report calls into the destroyed
    // object.
    setDamagedFileListener({});
    setSaveFailureListener({});
}

NotificationRequest DamagedFileNotices::saveFailureNotice(const QString& change, const QString& reason) {
    NotificationRequest request;
    // The same identifier for every change, whereas those in notice() carry a path and so differ
    // from file to file.
    request.identifier = QStringLiteral("save-failed");
    request.title = QStringLiteral("Talvo couldn't save your changes");
    // Both values go into one arg() call, so a "%2" inside the first is not taken for a
    // placeholder.
    request.body =
        QStringLiteral("%1 could not be saved: %2. Talvo keeps them and tries again while it runs; "
                       "free some space so that nothing is lost when you quit.")
            .arg(change, reason);
    return request;
}

NotificationRequest DamagedFileNotices::notice(const QString& path, const QString& keptAs,
                                               AsideReason reason) {
    NotificationRequest request;
    // Tested before the empty check below, so this text takes it that `keptAs` names a file.
    if (reason == AsideReason::changedElsewhere) {
        request.identifier = QStringLiteral("changed-") + keptAs;
        request.title = QStringLiteral("Another program changed “%1”").arg(QFileInfo(path).fileName());
        request.body =
            QStringLiteral("Talvo saved its own changes there and kept the other program's version "
                           "unchanged as “%1” in %2, where you can open it.")
                .arg(QFileInfo(keptAs).fileName(), QDir::toNativeSeparators(QFileInfo(keptAs).path()));
        request.userInfo = {{QStringLiteral("damagedFile"), keptAs}};
        return request;
    }
    request.title = QStringLiteral("Talvo couldn't read “%1”").arg(QFileInfo(path).fileName());
    if (keptAs.isEmpty()) {
        // It could not be moved aside either: it stays, and Talvo goes on without it.
        request.identifier = QStringLiteral("unreadable-") + path;
        request.body = QStringLiteral("It is left unchanged in %1 and Talvo goes on without it.")
                           .arg(QDir::toNativeSeparators(QFileInfo(path).path()));
        // Without a kept copy, the entry points at the original path instead.
        request.userInfo = {{QStringLiteral("damagedFile"), path}};
        return request;
    }
    request.identifier = QStringLiteral("damaged-") + keptAs;
    request.body = QStringLiteral("It is kept unchanged as “%1” in %2, where you can open it.")
                       .arg(QFileInfo(keptAs).fileName(), QDir::toNativeSeparators(QFileInfo(keptAs).path()));
    request.userInfo = {{QStringLiteral("damagedFile"), keptAs}};
    return request;
}

} // namespace talvo
