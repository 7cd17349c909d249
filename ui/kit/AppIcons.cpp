/*
 * Resolves a desktop-file id to an icon and remembers the answer. A request goes to the cache
 * first; on a miss the folders are searched in order, and the first one holding the entry decides
 * the result. The entry's icon value is tried as an absolute path, then as a theme name, then as a
 * pixmap file.
 */
#include "ui/kit/AppIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace talvo {

AppIcons::AppIcons(QStringList applicationDirs) : m_dirs(std::move(applicationDirs)) {
    if (m_dirs.isEmpty())
        m_dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QIcon AppIcons::icon(const QString& desktopId) {
    if (desktopId.isEmpty())
        return {};
    const auto it = m_cache.constFind(desktopId);
    if (it != m_cache.constEnd())
        return *it;
    const QIcon found = lookUp(desktopId);
    // A null icon is stored too, so an id that found nothing is not searched for again by this
    // object.
    m_cache.insert(desktopId, found);
    return found;
}

QIcon AppIcons::lookUp(const QString& desktopId) const {
    // An id is a file name, never a path: one with a separator or ".." finds nothing.
    if (desktopId.contains(u'/') || desktopId.contains(QStringLiteral("..")))
        return {};
    const QString file =
        desktopId.endsWith(QStringLiteral(".desktop")) ? desktopId : desktopId + QStringLiteral(".desktop");
    for (const QString& dir : m_dirs) {
        const QString path = QDir(dir).filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        QSettings entry(path, QSettings::IniFormat);
        const QString name = entry.value(QStringLiteral("Desktop Entry/Icon")).toString().trimmed();
        // An entry without an icon ends the search, so a same-named entry in a later folder is not
        // consulted.
        if (name.isEmpty())
            return {};
        if (QDir::isAbsolutePath(name))
            return QFileInfo::exists(name) ? QIcon(name) : QIcon();
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull())
            return themed;
        for (const char* ext : {".png", ".svg", ".xpm"}) {
            const QString pixmap = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(ext);
            if (QFileInfo::exists(pixmap))
                return QIcon(pixmap);
        }
        return {};
    }
    return {};
}

} // namespace talvo
