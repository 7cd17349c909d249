#pragma once

// Finds another application's icon from its desktop-file id (what stands in for a bundle identifier
// here): the `Icon=` key of `<id>.desktop` in the applications folders of the XDG data directories,
// resolved as a file path or a name of the icon theme. Lookups are cached per id; the files are read
// once.

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace talvo {

class AppIcons {
public:
    /// `applicationDirs` are searched in order; empty means the XDG data directories' "applications".
    explicit AppIcons(QStringList applicationDirs = {});

    /// The application's icon, or a null icon when no such application or icon is found.
    QIcon icon(const QString& desktopId);
    bool has(const QString& desktopId) { return !icon(desktopId).isNull(); }

private:
    QIcon lookUp(const QString& desktopId) const;
    QStringList m_dirs;
    QHash<QString, QIcon> m_cache;
};

} // namespace talvo
