#pragma once

// Opens the application's talvo: links for the widgets' buttons the way the `talvo` launcher does, so they
// work wherever the program is, with or without its desktop entries: a running Talvo is handed the link
// on the session bus (org.freedesktop.Application on the application id); without one, `talvo` beside
// the widgets program is started with the link and becomes the program.

#include <QDBusConnection>
#include <QString>
#include <QUrl>

namespace talvo {

class ApplicationOpener {
public:
    /// `launcher` is the `talvo` program to start when no Talvo answers on `bus` under `appId`.
    ApplicationOpener(QDBusConnection bus, QString appId, QString launcher);

    /// `talvo` beside the running program.
    static QString launcherBesideApplication();

    /// Hands `url` to the running Talvo, or starts one with it; false when neither worked.
    bool open(const QUrl& url) const;

private:
    QDBusConnection m_bus;
    QString m_appId;
    QString m_launcher;
};

} // namespace talvo
