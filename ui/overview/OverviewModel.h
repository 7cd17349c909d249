#pragma once

// What the overview page shows of the library and the settings: the hero's date, greeting, subtitle
// and key hints, and the four statistics cards. Computed once per change of the dictations, the
// recordings or the two settings it reads (and on refresh()), never per frame: the recorder's levels and
// clock reach the wave and the tiles, not this model. Main thread only.

#include "ui/overview/ActionTilesModel.h"
#include "ui/overview/CardModel.h"
#include "ui/overview/ModelPickerModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace talvo {

class AppIcons;
class AppState;
class Clock;
class Library;
class ModelManager;
class Prefs;
class Recorder;

class OverviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY changed FINAL)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed FINAL)
    /// Each {label, key}.
    Q_PROPERTY(QVariantList hints READ hints NOTIFY changed FINAL)
    /// The four cards, left to right; each {kind ("stat" or "streak"), title, icon, tint, value,
    /// delta (0: none), deltaText, series, top, dayValues and dayCaptions (a hovered day's
    /// count and what follows it), section}.
    Q_PROPERTY(QVariantList stats READ stats NOTIFY changed FINAL)
    Q_PROPERTY(talvo::ActionTilesModel* tiles READ tiles CONSTANT FINAL)
    Q_PROPERTY(talvo::CardModel* meetings READ meetings CONSTANT FINAL)
    Q_PROPERTY(talvo::CardModel* notes READ notes CONSTANT FINAL)
    Q_PROPERTY(talvo::CardModel* files READ files CONSTANT FINAL)
    Q_PROPERTY(talvo::CardModel* history READ history CONSTANT FINAL)
    /// Null when the application has no model manager.
    Q_PROPERTY(talvo::ModelBannerModel* banner READ banner CONSTANT FINAL)

public:
    struct Services {
        Library* library = nullptr;
        Prefs* prefs = nullptr;
        AppState* appState = nullptr;
        Recorder* recorder = nullptr;
        const Clock* clock = nullptr;
        /// Finds meeting applications' icons; none: every meeting shows the symbol.
        AppIcons* icons = nullptr;
        /// The speech models of the banner; none: no banner.
        ModelManager* models = nullptr;
        /// The user's full name; the account's when not given.
        std::function<QString()> fullName;
        /// Shows the file chooser and imports what the user picks.
        std::function<void()> chooseFilesToTranscribe;
    };

    /// Every pointer but `icons` and `models` must be set and outlive the model.
    explicit OverviewModel(Services services, QObject* parent = nullptr);

    QString dateLine() const { return m_dateLine; }
    QString greeting() const { return m_greeting; }
    QString subtitle() const { return m_subtitle; }
    QVariantList hints() const { return m_hints; }
    QVariantList stats() const { return m_stats; }
    ActionTilesModel* tiles() const { return m_tiles; }
    CardModel* meetings() const { return m_meetings; }
    CardModel* notes() const { return m_notes; }
    CardModel* files() const { return m_files; }
    CardModel* history() const { return m_history; }
    ModelBannerModel* banner() const { return m_banner; }

    /// How often the statistics were computed, for the tests that check what does not recompute them.
    int computations() const { return m_computations; }

    /// Brings the date, the greeting and the day's figures up to date (the page calls it when shown):
    /// computes again only when the hour has changed since the last computation, since everything else
    /// is recomputed as it changes.
    Q_INVOKABLE void refresh();
    /// Makes `section` ("history", "meetings") the current one; the current one again changes nothing.
    Q_INVOKABLE void openSection(const QString& section);
    /// The day index under the pointer, or -1 to keep the hover as it is.
    Q_INVOKABLE int hoverIndex(double x, double width, int count) const;

signals:
    void changed();

private:
    void recompute();

    Services m_services;
    ActionTilesModel* m_tiles;
    CardModel* m_meetings;
    CardModel* m_notes;
    CardModel* m_files;
    CardModel* m_history;
    ModelBannerModel* m_banner = nullptr;
    QString m_dateLine;
    QString m_greeting;
    QString m_subtitle;
    QVariantList m_hints;
    QVariantList m_stats;
    int m_computations = 0;
    /// The local date and hour the figures were computed for.
    QDateTime m_computedHour;
};

} // namespace talvo
