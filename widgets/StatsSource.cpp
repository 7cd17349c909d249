#include "widgets/StatsSource.h"

#include "platform/WidgetCenter.h"

#include <QDir>
#include <QFileInfo>

namespace talvo {

StatsSource::StatsSource(SharedStatsFile file, const Clock& clock, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_file(std::move(file)), m_clock(clock) {
    m_reloadTimer.setSingleShot(true);
    connect(&m_reloadTimer, &QTimer::timeout, this, &StatsSource::refresh);
    m_changeTimer.setSingleShot(true);
    connect(&m_changeTimer, &QTimer::timeout, this, [this] {
        m_sinceChangeRead.start();
        // Other files of the group's folder come and go too (the writer's temporary file among them):
        // only a change of the statistics file's bytes counts.
        if (OrvikProvider::readStatsFile(m_file) != m_lastBytes)
            refresh();
    });
    // The application renames a new file into place, which ends a watch on the file itself; the folder's
    // watch sees every replacement. A folder made later is picked up at the next timed read.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &StatsSource::folderChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &StatsSource::folderChanged);
    if (bus.isConnected()) {
        bus.connect(QString(), QLatin1StringView(widgetReloadPath), QLatin1StringView(widgetReloadInterface),
                    QLatin1StringView(widgetReloadSignal), this, SLOT(refresh()));
    }
    refresh();
}

void StatsSource::watchFolder() {
    const std::optional<QString> path = m_file.statsFilePath();
    if (!path)
        return;
    const QString folder = QFileInfo(*path).absolutePath();
    if (QFileInfo::exists(folder) && !m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
}

void StatsSource::folderChanged() {
    if (m_changeTimer.isActive())
        return; // a read is due already, and will see this change too
    const qint64 gap = minimumReadGap.count();
    const qint64 since = m_sinceChangeRead.isValid() ? m_sinceChangeRead.elapsed() : gap;
    m_changeTimer.start(int(std::max<qint64>(0, gap - since)));
}

void StatsSource::refresh() {
    watchFolder();
    m_lastBytes = OrvikProvider::readStatsFile(m_file);
    m_entry = {m_clock.now(), OrvikProvider::statsFromBytes(m_lastBytes)};
    m_reloadDate = OrvikProvider::reloadDate(m_clock.now(), m_clock.timeZone());
    m_reloadTimer.start(std::max<qint64>(0, m_clock.now().msecsTo(m_reloadDate)));
    emit entryChanged();
}

} // namespace talvo
