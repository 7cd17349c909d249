/*
 * Passes the recorder's change signals on to QML and works out each property from the recorder
 * when it is read, so the strip holds no state of its own; bookmark and stop requests go straight
 * back to the recorder.
 */
#include "ui/shell/StatusBarModel.h"

#include "recordings/Recorder.h"

namespace talvo {

StatusBarModel::StatusBarModel(Recorder& recorder, QObject* parent) : QObject(parent), m_recorder(recorder) {
    connect(&recorder, &Recorder::activeIDChanged, this, &StatusBarModel::visibleChanged);
    connect(&recorder, &Recorder::activeKindChanged, this, &StatusBarModel::titleChanged);
    connect(&recorder, &Recorder::levelsChanged, this, &StatusBarModel::levelsChanged);
    connect(&recorder, &Recorder::elapsedChanged, this, &StatusBarModel::elapsedTextChanged);
}

bool StatusBarModel::visible() const { return m_recorder.isRecording(); }

QString StatusBarModel::title() const {
    return m_recorder.activeKind() == RecordingKind::meeting ? QStringLiteral("Recording meeting")
                                                             : QStringLiteral("Recording voice note");
}

QList<float> StatusBarModel::newestLevels(const QList<float>& all) {
    // With 20 levels, mid(2) drops the two oldest and keeps 18. The size test comes first so that
    // the start index is not negative for a shorter list.
    return all.size() <= shownLevels ? all : all.mid(all.size() - shownLevels);
}

QString StatusBarModel::elapsedText() const { return timeLabel(m_recorder.elapsed()); }

void StatusBarModel::bookmark() { m_recorder.bookmark(); }

void StatusBarModel::stop() {
    // The recorder ignores a stop while idle or already stopping, so a double click stops once.
    m_recorder.stop();
}

} // namespace talvo
