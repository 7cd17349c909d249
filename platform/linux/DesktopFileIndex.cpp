/*
 * Maps a window class or a program's names to a desktop-file id and its Name. The first find()
 * scans the applications folders and indexes the files that name a StartupWMClass; later calls
 * reuse that index. When the class gives no match, the candidates are looked up on disk by file
 * name, in the order given.
 */
#include "platform/linux/DesktopFileIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace talvo {

namespace {

struct DesktopEntry {
    QString name;
    QString startupWMClass;
};

// A file that cannot be opened gives an entry with both fields empty. Translated keys such as
// Name[de]= do not match, so the name is the untranslated one.
DesktopEntry readDesktopEntry(const QString& path) {
    DesktopEntry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Later groups, such as actions, have a Name of their own, so reading stops at the
            // next header.
            if (inMain)
                break;
            inMain = line == QLatin1String("[Desktop Entry]");
        } else if (inMain && line.startsWith(QLatin1String("Name=")) && entry.name.isEmpty()) {
            entry.name = line.mid(5);
        } else if (inMain && line.startsWith(QLatin1String("StartupWMClass="))) {
            entry.startupWMClass = line.mid(15);
        }
    }
    return entry;
}

} // namespace

QString DesktopFileIndex::nameOf(const QString& id) {
    const QString path =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id + QLatin1String(".desktop"));
    return path.isEmpty() ? QString() : readDesktopEntry(path).name;
}

std::optional<DesktopFileIndex::Match> DesktopFileIndex::find(const QString& windowClass,
                                                              const QStringList& candidates) {
    // The scan runs once per object, so a StartupWMClass installed afterwards is not found by
    // class.
    if (!m_scanned) {
        m_scanned = true;
        for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
            QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const DesktopEntry entry = readDesktopEntry(path);
                // Such a file can still be found by its name below.
                if (entry.startupWMClass.isEmpty())
                    continue;
                // Files in subfolders have ids with '-' for each '/'.
                QString id = QDir(dir).relativeFilePath(path);
                // Drops the 8 characters of ".desktop": kde/foo.desktop becomes kde/foo, then
                // kde-foo.
                id.chop(8);
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                // The first folder of the search path wins, as for the desktop itself.
                if (!m_byWindowClass.contains(entry.startupWMClass))
                    m_byWindowClass.insert(entry.startupWMClass, {id, entry.name});
            }
        }
    }
    // The match is exact, including case.
    if (!windowClass.isEmpty()) {
        if (const auto it = m_byWindowClass.constFind(windowClass); it != m_byWindowClass.cend())
            return *it;
    }
    for (const QString& candidate : candidates) {
        // A slash would make the candidate a path into another folder rather than a file name.
        if (candidate.isEmpty() || candidate.contains(QLatin1Char('/')))
            continue;
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                    candidate + QLatin1String(".desktop"));
        if (!path.isEmpty())
            return Match{candidate, readDesktopEntry(path).name};
    }
    return std::nullopt;
}

} // namespace talvo
