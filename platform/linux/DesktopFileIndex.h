#pragma once

// Finds the desktop file of a running program, whose id stands in for a bundle identifier: by the
// StartupWMClass a file names, else by a file named after one of the program's names. Both active-
// application watchers (X11 and the accessibility bus) use it. Main thread only.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace talvo {

class DesktopFileIndex {
public:
    struct Match {
        QString id;
        /// Its Name, as the user sees the program.
        QString name;
    };

    /// The file whose StartupWMClass is `windowClass`, else the first file named after one of
    /// `candidates` (empty ones are skipped).
    std::optional<Match> find(const QString& windowClass, const QStringList& candidates);
    /// The Name of the desktop file `id`; empty when there is none.
    static QString nameOf(const QString& id);

private:
    // StartupWMClass -> (desktop-file id, its Name)
    QHash<QString, Match> m_byWindowClass;
    bool m_scanned = false;
};

} // namespace talvo
