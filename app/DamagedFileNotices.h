#pragma once

// The user hears of every file Talvo keeps aside because it could not be read (the settings, a list of
// the library): one notification naming the file and where its copy is, so nothing goes aside silently.
// A file another program changed while Talvo had it open, kept aside so that Talvo's own change does
// not replace it, is told the same way. Changes that could not be written are told the same way, once
// while saving keeps failing.

#include "model/DamagedFile.h"
#include "platform/Notifications.h"

#include <QObject>

namespace talvo {

class DamagedFileNotices : public QObject {
    Q_OBJECT
public:
    /// Listens from now on; files kept aside before (while the program started) are reported at once.
    explicit DamagedFileNotices(Notifications& notifications, QObject* parent = nullptr);
    ~DamagedFileNotices() override;

    /// The notification about the file that was at `path` and is now `keptAs`, kept aside for `reason`.
    static NotificationRequest notice(const QString& path, const QString& keptAs,
                                      AsideReason reason = AsideReason::damaged);
    /// The notification about a change not written for `reason`.
    static NotificationRequest saveFailureNotice(const QString& change, const QString& reason);

private:
    Notifications& m_notifications;
};

} // namespace talvo
