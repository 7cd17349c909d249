#pragma once

// The red strip at the top of the overview while a meeting or a voice note is recorded: what is
// recorded, the newest levels and the time, and the "Bookmark" and "Stop" requests. Follows the
// recorder; main thread only.

#include "recordings/Recorder.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvo {


class StatusBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged FINAL)

public:
    static constexpr int shownLevels = 18;

    /// `recorder` must outlive the model.
    explicit StatusBarModel(Recorder& recorder, QObject* parent = nullptr);

    bool visible() const;
    QString title() const;
    /// The newest 18 of `all`, oldest first (all of them when there are fewer).
    static QList<float> newestLevels(const QList<float>& all);
    QList<float> levels() const { return newestLevels(m_recorder.levels()); }
    QString elapsedText() const;

    Q_INVOKABLE void bookmark();
    /// Asks the recorder to stop and returns at once; a second request while idle changes nothing.
    Q_INVOKABLE void stop();

signals:
    void visibleChanged();
    void titleChanged();
    void levelsChanged();
    void elapsedTextChanged();

private:
    Recorder& m_recorder;
};

} // namespace talvo
