#pragma once

// The four action tiles of the overview, left to right: Ask, meeting, voice note, transcribe. The
// meeting and voice-note tiles turn live (stop texts, the running time) while their kind records; a
// click on either while anything records stops it and starts nothing. Also hands the recorder's state
// and levels to the idle waves, so that many level updates a second reach only the tiles and the waves.
// Main thread only.

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace talvo {

class AppState;
class Recorder;

class ActionTilesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overview")
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged FINAL)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged FINAL)

public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, IconRole, TintRole, ShortcutRole, LiveRole };
    enum Tile { ask, meeting, note, transcribe };

    /// `recorder` and `appState` must outlive the model.
    ActionTilesModel(Recorder& recorder, AppState& appState, std::function<void()> chooseFilesToTranscribe,
                     QObject* parent = nullptr);

    bool recording() const;
    QList<float> levels() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Runs the tile's action; returns at once (a recording starts or stops as a task of its own).
    Q_INVOKABLE void activate(int tile);

signals:
    void recordingChanged();
    void levelsChanged();

private:
    void liveChanged();
    void clockTicked();

    Recorder& m_recorder;
    AppState& m_appState;
    std::function<void()> m_chooseFiles;
};

} // namespace talvo
