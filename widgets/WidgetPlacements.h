#pragma once

// The widgets the user placed (kind and position), kept in widgets.json beside the settings file and
// written atomically. A file that cannot be read is kept aside, so that nothing is written over it.

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace talvo {

struct WidgetPlacement {
    QString kind;
    QPoint position;
    bool operator==(const WidgetPlacement&) const = default;
};

class WidgetPlacements {
public:
    explicit WidgetPlacements(QString path);
    /// widgets.json in the settings folder.
    static QString standardPath();

    /// More than anyone places: each is a window of its own, so a file listing thousands would take the
    /// desktop down. Those past it are left out (and out of the file at its next write).
    static constexpr qsizetype maxPlacements = 30;

    /// Reads the file. False when it existed but could not be read; it is then kept aside and the list
    /// starts empty. No file is an empty list. At most maxPlacements are read.
    bool load(const QDateTime& now);
    /// Writes the list; false when the file could not be written.
    bool save() const;

    const QList<WidgetPlacement>& placements() const { return m_placements; }
    /// Nothing when maxPlacements are placed already.
    void add(const WidgetPlacement& placement) {
        if (m_placements.size() < maxPlacements)
            m_placements << placement;
    }
    void remove(qsizetype index) { m_placements.removeAt(index); }
    void move(qsizetype index, QPoint position) { m_placements[index].position = position; }
    QString path() const { return m_path; }

    /// Where a widget of `size` goes on `screen`: the first spot, scanning from the top-right corner
    /// down and then leftwards in steps of the grid, that overlaps no placed widget of the sizes given.
    static QPoint freeSpot(const QRect& screen, QSize size, const QList<QRect>& taken);
    /// `position` when a widget of `size` there lies wholly on one of the `screens` (their available
    /// areas, the primary first); else a free spot on the primary one, so that a widget placed on a screen
    /// that has gone (or moved off by hand) comes back where it can be seen.
    static QPoint onScreen(QPoint position, QSize size, const QList<QRect>& screens,
                           const QList<QRect>& taken);

private:
    QString m_path;
    QList<WidgetPlacement> m_placements;
};

/// The autostart entry that starts talvo-widgets with the session, present while a widget is placed.
class WidgetAutostart {
public:
    /// `folder`: the autostart folder; `program`: the command the entry runs.
    WidgetAutostart(QString folder, QString program);
    static QString standardFolder();

    bool installed() const;
    /// Writes or removes the entry; false on a failure.
    bool setInstalled(bool on) const;
    QString path() const;

private:
    QString m_folder;
    QString m_program;
};

} // namespace talvo
