#pragma once

// The widgets program's one object: the placed widgets' windows over the statistics, the chooser, the
// placement file and the autostart entry, and the session-bus name that keeps it to one instance.

#include "model/Clock.h"
#include "widgets/StatsSource.h"
#include "widgets/WidgetPlacements.h"
#include "widgets/WidgetViews.h"

#include "talvo/BuildConfig.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickView>

#include <functional>
#include <memory>
#include <vector>

namespace talvo {

class WidgetHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", TALVO_APP_ID_LITERAL ".WidgetHost")

public:
    struct Options {
        QString placementsPath;
        QString autostartFolder;
        QString program;
        WidgetView::Opener opener;
        /// Called on each shown window (the window-manager states).
        std::function<void(QWindow&)> decorate;
    };

    WidgetHost(Options options, StatsSource& source, const Clock& clock, QObject* parent = nullptr);
    ~WidgetHost() override;

    /// Shows the placed widgets; opens the chooser when there are none or the file was damaged.
    void start(bool openChooser);
    /// The windows on screen, in placement order.
    QList<QQuickView*> windows() const;
    QQuickView* chooser() const { return m_chooser.get(); }

public slots:
    /// Opens the chooser (also called over the bus by a second start).
    Q_SCRIPTABLE void add();
    /// Places a widget of `kind` at a free spot.
    void place(const QString& kind);
    /// Removes the widget shown in window `index`; the last one ends the program.
    void remove(int index);

signals:
    void windowsChanged();

private:
    struct Shown;
    void show(qsizetype index);
    void windowMoved(QQuickView* window);
    void contextMenu(QQuickView* window, QPoint at);
    void persist();

    Options m_options;
    StatsSource& m_source;
    const Clock& m_clock;
    WidgetPlacements m_placements;
    WidgetAutostart m_autostart;
    QQmlEngine m_engine;
    std::vector<std::unique_ptr<Shown>> m_shown;
    // The previews' view-models outlive the chooser that shows them.
    std::vector<std::unique_ptr<WidgetView>> m_previews;
    std::unique_ptr<QQuickView> m_chooser;
};

} // namespace talvo
