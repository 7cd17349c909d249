#pragma once

// The card at the foot of the rail: "Ready to listen" or the running recording's clock, the recorder's
// levels for its wave, and the trigger key's name for the "Hold … to talk" line. Follows the recorder
// and the trigger setting; main thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class Prefs;
class Recorder;

class TalkCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged FINAL)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged FINAL)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged FINAL)
    Q_PROPERTY(QString keyLabel READ keyLabel NOTIFY keyLabelChanged FINAL)

public:
    /// `recorder` must outlive the model; so must `prefs` when given (none: the default trigger).
    TalkCardModel(Recorder& recorder, Prefs* prefs, QObject* parent = nullptr);

    bool recording() const;
    QString status() const;
    QList<float> levels() const;
    QString keyLabel() const;

signals:
    void recordingChanged();
    void statusChanged();
    void levelsChanged();
    void keyLabelChanged();

private:
    Recorder& m_recorder;
    Prefs* m_prefs;
};

} // namespace talvo
