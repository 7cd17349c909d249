#pragma once

// The file manager of the freedesktop desktops: `org.freedesktop.FileManager1.ShowItems` on the session
// bus (Nautilus, Dolphin, Nemo, Thunar and others serve it, started on demand). When no file manager
// answers, the file's folder is opened with the desktop's default handler instead.

#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QUrl>

#include <functional>

namespace talvo {

class DesktopFileManager : public FileManager {
public:
    /// Opens a folder's URL when the bus has no file manager.
    using OpenFolder = std::function<void(const QUrl& folder)>;

    /// On `bus`; by default the folder opens through QDesktopServices.
    explicit DesktopFileManager(QDBusConnection bus = QDBusConnection::sessionBus(), OpenFolder openFolder = {});

    void showItem(const QString& path) override;

private:
    QDBusConnection m_bus;
    OpenFolder m_openFolder;
};

} // namespace talvo
