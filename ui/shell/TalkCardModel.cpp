/*
 * Turns the recorder's state and the trigger setting into the card's texts and levels, read afresh
 * at each call and announced to QML by forwarded signals.
 */
#include "ui/shell/TalkCardModel.h"

#include "model/Prefs.h"
#include "recordings/Recorder.h"

namespace talvo {

TalkCardModel::TalkCardModel(Recorder& recorder, Prefs* prefs, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_prefs(prefs) {
    // The status text depends on whether a recording runs as well as on the clock, so both signals
    // go out here; a stop brings no further tick to refresh it.
    connect(&recorder, &Recorder::activeIDChanged, this, [this] {
        emit recordingChanged();
        emit statusChanged();
    });
    connect(&recorder, &Recorder::elapsedChanged, this, &TalkCardModel::statusChanged);
    connect(&recorder, &Recorder::levelsChanged, this, &TalkCardModel::levelsChanged);
    if (prefs)
        connect(prefs, &Prefs::triggerChanged, this, &TalkCardModel::keyLabelChanged);
}

bool TalkCardModel::recording() const { return m_recorder.isRecording(); }

QString TalkCardModel::status() const {
    return recording() ? QStringLiteral("Recording · ") + timeLabel(m_recorder.elapsed())
                       : QStringLiteral("Ready to listen");
}

QList<float> TalkCardModel::levels() const { return m_recorder.levels(); }

QString TalkCardModel::keyLabel() const {
    // Without prefs the label is the fn key's name and stays so.
    return m_prefs ? m_prefs->triggerName() : keyName(TriggerKey::fn);
}

} // namespace talvo
