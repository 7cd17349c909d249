#pragma once

// What the first-run sheet shows and does: how dictation works with the chosen trigger key, the four
// permission rows (the microphone, watching and typing keys, a speech model, a notification server),
// the compact speech-model picker, the Menu-key row while Menu is the trigger, and the final button,
// whose label says whether dictation can start. The rows and the label follow the permission poll; the
// final button marks the user onboarded and closes the sheet. A notification server may start or stop at
// any time: while the sheet shows, the notifications row asks again at the pace of the permission poll.
// Main thread only.

#include "ui/overview/ModelPickerModel.h"
#include "ui/settings/FnKeyRowModel.h"
#include "ui/settings/PermissionSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace talvo {

class AppState;
class FnKeyTakeover;
class ModelManager;
class Notifications;
class Permissions;
class Prefs;

class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    /// "Hold " + the trigger key's name + ", talk, let go. …".
    Q_PROPERTY(QString howTo READ howTo NOTIFY changed FINAL)
    /// "Start Dictating" while the microphone and Accessibility are allowed, else "Continue".
    Q_PROPERTY(QString finishText READ finishText NOTIFY changed FINAL)
    /// Whether the Menu-key row shows: only while Menu itself is the trigger (no key bound by the desktop).
    Q_PROPERTY(bool showsFnKeyRow READ showsFnKeyRow NOTIFY changed FINAL)
    /// Under the speech-model picker: what the install of the recommended model is doing (installing
    /// by itself, failed, cancelled, done), as its row shows it.
    Q_PROPERTY(QString modelCaption READ modelCaption NOTIFY modelCaptionChanged FINAL)
    Q_PROPERTY(talvo::PermissionRowsModel* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(talvo::ModelPickerModel* picker READ picker CONSTANT FINAL)
    Q_PROPERTY(talvo::FnKeyRowModel* fnKeyRow READ fnKeyRow CONSTANT FINAL)

public:
    struct Services {
        Prefs* prefs = nullptr;
        Permissions* permissions = nullptr;
        AppState* appState = nullptr;
        ModelManager* models = nullptr;
        FnKeyTakeover* fnKey = nullptr;
        /// Asked whether a notification server answers.
        Notifications* notifications = nullptr;
        /// What "Allow" on speech does: the settings' speech-model picker.
        std::function<void()> showSpeechModels;
    };

    /// Every pointer must be set and outlive the model.
    explicit OnboardingModel(Services services, QObject* parent = nullptr);

    QString howTo() const;
    QString finishText() const;
    bool showsFnKeyRow() const;
    QString modelCaption() const;
    PermissionRowsModel* rows() const { return m_rows; }
    ModelPickerModel* picker() const { return m_picker; }
    FnKeyRowModel* fnKeyRow() const { return m_fnKeyRow; }

    /// The sheet opened: the rows read the permissions and the notification server again, and the
    /// notification server is asked again every poll interval until the sheet closes.
    Q_INVOKABLE void appeared();
    /// The final button: marks the user onboarded and closes the sheet.
    Q_INVOKABLE void finish();

signals:
    void changed();
    void modelCaptionChanged();

private:
    Services m_services;
    PermissionRowsModel* m_rows;
    ModelPickerModel* m_picker;
    FnKeyRowModel* m_fnKeyRow;
    QTimer m_notificationPoll;
};

} // namespace talvo
