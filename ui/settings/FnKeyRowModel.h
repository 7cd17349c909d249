#pragma once

// The row that says whether the trigger key (Menu on this desktop) is kept for dictation or another
// program holds it, with "Retry" (which asks for the key again) while one does. Showing the row takes
// the key over again; coming back to the application only reads the setting again. The settings window
// and the first-run sheet each make one. Main thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class FnKeyTakeover;

class FnKeyRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool conflicts READ conflicts NOTIFY changed FINAL)
    Q_PROPERTY(QString text READ text NOTIFY changed FINAL)

public:
    /// `takeover` must outlive the model. Reads the setting once; rechecks whenever the application
    /// becomes active.
    explicit FnKeyRowModel(FnKeyTakeover& takeover, QObject* parent = nullptr);

    bool conflicts() const { return m_conflicts; }
    QString text() const { return m_text; }

    /// Takes the key over again, then reads the setting back. The row runs it when it appears and on
    /// "Retry".
    Q_INVOKABLE void retry();
    /// Reads the setting again.
    Q_INVOKABLE void recheck();

signals:
    void changed();

private:
    FnKeyTakeover& m_takeover;
    bool m_conflicts = false;
    QString m_text;
};

} // namespace talvo
