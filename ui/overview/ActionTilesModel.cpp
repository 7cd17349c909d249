/*
 * Presents a fixed list of four tiles whose changing texts are worked out from the recorder on
 * each read, so no copy of its state is kept here. The recorder's signals arrive in liveChanged
 * and clockTicked, which tell the view what to read again. Clicks go the other way: activate calls
 * the recorder, the application state or the file chooser and changes no tile itself, so a tile
 * turns live only once the recorder signals.
 */
#include "ui/overview/ActionTilesModel.h"

#include "model/AppState.h"
#include "recordings/Recorder.h"

namespace talvo {

ActionTilesModel::ActionTilesModel(Recorder& recorder, AppState& appState,
                                   std::function<void()> chooseFilesToTranscribe, QObject* parent)
    : QAbstractListModel(parent), m_recorder(recorder), m_appState(appState),
      m_chooseFiles(std::move(chooseFilesToTranscribe)) {
    // Both signals lead to the same refresh, so a change of the ID alone, with the kind unchanged,
    // still updates the tiles.
    connect(&recorder, &Recorder::activeKindChanged, this, &ActionTilesModel::liveChanged);
    connect(&recorder, &Recorder::activeIDChanged, this, &ActionTilesModel::liveChanged);
    connect(&recorder, &Recorder::elapsedChanged, this, &ActionTilesModel::clockTicked);
    // Passed straight on as this model's own signal: the levels are a property, not a role, so no
    // tile is read again for them.
    connect(&recorder, &Recorder::levelsChanged, this, &ActionTilesModel::levelsChanged);
}

bool ActionTilesModel::recording() const { return m_recorder.isRecording(); }

QList<float> ActionTilesModel::levels() const { return m_recorder.levels(); }

void ActionTilesModel::liveChanged() {
    // meeting and note are neighbours in Tile (rows 1 and 2), so this one range covers exactly
    // these two; the enum must keep them side by side. No roles are named, which tells the view
    // that all of them may differ.
    emit dataChanged(index(meeting), index(note));
    emit recordingChanged();
}

void ActionTilesModel::clockTicked() {
    // With no active kind both subtitles are fixed texts, so a tick then has nothing to refresh.
    if (m_recorder.activeKind())
        emit dataChanged(index(meeting), index(note), {SubtitleRole});
}

int ActionTilesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ActionTilesModel::data(const QModelIndex& index, int role) const {
    // transcribe is the last row (3). A further tile needs this bound, the 4 in rowCount and the
    // switch below changed together.
    if (!index.isValid() || index.row() > transcribe)
        return {};
    const auto active = m_recorder.activeKind();
    // An empty optional equals neither kind, so both flags are false while nothing records.
    const bool meetingLive = active == RecordingKind::meeting;
    const bool noteLive = active == RecordingKind::note;
    const QString clock = timeLabel(m_recorder.elapsed());
    // The shortcuts are those of the application's menu commands, as that menu shows them.
    switch (Tile(index.row())) {
    case ask:
        switch (role) {
        case TitleRole: return QStringLiteral("Ask Talvo");
        case SubtitleRole: return QStringLiteral("Search your library");
        case IconRole: return QStringLiteral("sparkles");
        case TintRole: return QStringLiteral("tintBlue");
        case ShortcutRole: return QStringLiteral("Ctrl+J");
        case LiveRole: return false;
        }
        break;
    case meeting:
        switch (role) {
        case TitleRole: return meetingLive ? QStringLiteral("Stop meeting") : QStringLiteral("Record meeting");
        case SubtitleRole: return meetingLive ? clock : QStringLiteral("Mic + call, no bot");
        case IconRole: return meetingLive ? QStringLiteral("stop.fill") : QStringLiteral("person.2.fill");
        case TintRole: return QStringLiteral("tintRed");
        case ShortcutRole: return QStringLiteral("Ctrl+Shift+R");
        case LiveRole: return meetingLive;
        }
        break;
    case note:
        switch (role) {
        case TitleRole: return noteLive ? QStringLiteral("Stop note") : QStringLiteral("Voice note");
        case SubtitleRole: return noteLive ? clock : QStringLiteral("Speak, get a note");
        case IconRole: return noteLive ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill");
        case TintRole: return QStringLiteral("tintAmber");
        case ShortcutRole: return QStringLiteral("Ctrl+Shift+N");
        case LiveRole: return noteLive;
        }
        break;
    case transcribe:
        switch (role) {
        case TitleRole: return QStringLiteral("Transcribe");
        case SubtitleRole: return QStringLiteral("Audio, video or a link");
        case IconRole: return QStringLiteral("waveform");
        case TintRole: return QStringLiteral("tintPurple");
        case ShortcutRole: return QStringLiteral("Ctrl+O");
        case LiveRole: return false;
        }
        break;
    }
    // A role that a tile does not list breaks out of both switches and ends here, as no data.
    return {};
}

QHash<int, QByteArray> ActionTilesModel::roleNames() const {
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {IconRole, "icon"},
            {TintRole, "tint"},   {ShortcutRole, "shortcut"}, {LiveRole, "live"}};
}

void ActionTilesModel::activate(int tile) {
    switch (Tile(tile)) {
    case ask:
        m_appState.setSidebar(SidebarItem::ask);
        break;
    case meeting:
    case note:
        // Whatever records is stopped first; the next click starts this tile's kind. Each request is a
        // task nobody keeps; the recorder's own state tells how it went.
        if (m_recorder.isRecording())
            m_recorder.stop();
        else
            m_recorder.start(tile == meeting ? RecordingKind::meeting : RecordingKind::note, std::nullopt);
        break;
    case transcribe:
        // Calling an empty std::function throws, so without a chooser the click does nothing.
        if (m_chooseFiles)
            m_chooseFiles();
        break;
    }
}

} // namespace talvo
