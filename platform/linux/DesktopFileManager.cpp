/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the containing folder when
 * the bus is down or the call returns an error.
 */
#include "platform/linux/DesktopFileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace talvo {

DesktopFileManager::DesktopFileManager(QDBusConnection bus, OpenFolder openFolder)
    : m_bus(std::move(bus)), m_openFolder(std::move(openFolder)) {
    // Calling an empty std::function throws, so a default goes in here and showItem needs no test.
    if (!m_openFolder)
        m_openFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
}

void DesktopFileManager::showItem(const QString& path) {
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    if (!m_bus.isConnected()) {
        m_openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager being started must not hold up the window.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    // The lambda copies the folder and the opener instead of capturing `this`, so the answer may
    // come after this object is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder, open = m_openFolder] {
        if (watcher->isError())
            open(folder);
        watcher->deleteLater();
    });
}

} // namespace talvo
