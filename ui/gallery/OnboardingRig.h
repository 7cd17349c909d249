#pragma once

// The first-run sheet's world over the shell's rig: a stand-in keyboard setting for the Menu key, a
// stand-in notification service whose presence the caller sets, speech models of its own on a hub the
// caller names, and the sheet given to the main window. The gallery renders from it, the onboarding
// tests drive it and the window benchmark times it.

#include "fakes/FakeKeyboardSettings.h"
#include "fakes/FakeNotifications.h"
#include "ui/gallery/ShellRig.h"

#include <QUrl>

class QQuickItem;

#include <memory>

namespace talvo {

class FnKeyTakeover;
class ModelManager;
class OnboardingModel;

class OnboardingRig {
public:
    /// `hub`: where the speech models download from; nothing answers on port 9 of the loopback.
    explicit OnboardingRig(FixtureSize size = fixture::empty,
                           const QUrl& hub = QUrl(QStringLiteral("http://127.0.0.1:9")));
    ~OnboardingRig();

    /// Installs the catalogue model `id` (its folder and marker) and makes the models and the sheet's
    /// model again, as a new run would. Call before the window is made.
    void installModel(const QString& id);
    /// Sets every permission the sheet lists, the notification server included, and refreshes.
    void setGranted(bool microphone, bool accessibility, bool speech, bool notificationServer);
    /// Shows the main window with the sheet open on a view made anew; false when it did not open.
    bool showSheet();
    /// The sheet's view, or null while it is closed.
    QQuickItem* view() const;

    ShellRig shell;
    QUrl hub;
    FakeKeyboardSettings keyboard;
    FakeNotifications notifications;
    /// How often "Allow" on speech asked for the settings' speech models.
    int speechModelsShown = 0;
    std::unique_ptr<ModelManager> models;
    std::unique_ptr<FnKeyTakeover> fnKey;
    std::unique_ptr<OnboardingModel> model;

private:
    void makeModels();
    QString modelsFolder() const;
};

} // namespace talvo
