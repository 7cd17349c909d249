#pragma once

// The entry every placed widget shows, kept current: the statistics file is read again when the program
// starts, when the file is replaced, when the application sends its reload signal on the session bus, and
// at the reload date (within the hour, and just after midnight). Replacements are read at once, but at
// most once per `minimumReadGap`: a file replaced hundreds of times a second costs a few reads.

#include "model/Clock.h"
#include "model/SharedStats.h"
#include "widgets/OrvikProvider.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace talvo {

class StatsSource : public QObject {
    Q_OBJECT

public:
    /// Reads the file at once. `bus` may be disconnected: the watcher and the timer still refresh.
    StatsSource(SharedStatsFile file, const Clock& clock, QDBusConnection bus, QObject* parent = nullptr);

    static constexpr std::chrono::milliseconds minimumReadGap{100};

    const OrvikEntry& entry() const { return m_entry; }
    /// When the next read happens without any outside cause.
    QDateTime reloadDate() const { return m_reloadDate; }

public slots:
    /// Reads the file again and schedules the next timed read.
    void refresh();

signals:
    /// After every read, also when the numbers did not change.
    void entryChanged();

private slots:
    void folderChanged();

private:
    void watchFolder();

    SharedStatsFile m_file;
    const Clock& m_clock;
    QFileSystemWatcher m_watcher;
    QTimer m_reloadTimer;
    QTimer m_changeTimer; // a replacement noticed, read when the gap since the last read allows
    QElapsedTimer m_sinceChangeRead;
    OrvikEntry m_entry;
    QDateTime m_reloadDate;
    std::optional<QByteArray> m_lastBytes;
};

} // namespace talvo
