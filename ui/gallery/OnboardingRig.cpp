/*
 * Builds the first-run sheet on top of the shell's rig and brings it to a wanted state. The
 * constructor and installModel() both go through makeModels(), which ties a model manager and a
 * sheet model to the shell's objects and hands the sheet to the main window. A caller sets models
 * and permissions first, then showSheet() opens the sheet and waits for its view.
 */
#include "ui/gallery/OnboardingRig.h"

#include "dictation/FnKeyTakeover.h"
#include "model/AppState.h"
#include "model/Permissions.h"
#include "speechmodels/ModelManager.h"
#include "ui/gallery/Render.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/shell/ShellWindow.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

namespace talvo {

OnboardingRig::OnboardingRig(FixtureSize size, const QUrl& hub) : shell(size), hub(hub) {
    // The desktop does nothing of its own with the key.
    keyboard.value = qint64(0);
    fnKey = std::make_unique<FnKeyTakeover>(keyboard, *shell.prefs);
    makeModels();
}

// The sheet's model goes first, as its services hold a plain pointer to the manager replaced next.
// Pointers taken from `models` or `model` earlier end here.
void OnboardingRig::makeModels() {
    model.reset();
    models = std::make_unique<ModelManager>(modelsFolder(), *shell.prefs, hub);
    OnboardingModel::Services services;
    services.prefs = shell.prefs.get();
    services.permissions = shell.permissions.get();
    services.appState = shell.appState.get();
    services.models = models.get();
    services.fnKey = fnKey.get();
    services.notifications = &notifications;
    services.showSpeechModels = [this] { ++speechModelsShown; };
    model = std::make_unique<OnboardingModel>(std::move(services));
    shell.window->setOnboarding(onboarding::viewUrl(), model.get());
}

QString OnboardingRig::modelsFolder() const { return shell.dir.path() + QStringLiteral("/OnboardingModels"); }

void OnboardingRig::installModel(const QString& id) {
    const QString folder = models->modelFolder(id);
    QDir().mkpath(folder);
    QFile(folder + QStringLiteral("/.complete")).open(QIODevice::WriteOnly);
    makeModels();
}

OnboardingRig::~OnboardingRig() {
    // The window goes before the model it shows.
    shell.appState->setWindowHost(nullptr);
    // `shell` is the first member and so the last destroyed: left to that order, its window would
    // outlive `model`.
    shell.window.reset();
}

void OnboardingRig::setGranted(bool microphone, bool accessibility, bool speech, bool notificationServer) {
    shell.probe.speech = speech ? PermissionProbe::Status::authorized : PermissionProbe::Status::denied;
    notifications.serverAnswers = notificationServer;
    shell.setPermissions(microphone, accessibility);
    model->appeared();
}

bool OnboardingRig::showSheet() {
    // Closing first lets a sheet left open by an earlier call open anew. The window must have
    // drawn a frame before the sheet is asked for.
    shell.appState->setShowOnboarding(false);
    shell.window->showMainWindow();
    QQuickWindow* window = shell.window->window();
    if (!window || !waitForFirstFrame(*window))
        return false;
    shell.appState->setShowOnboarding(true);
    const QDeadlineTimer deadline(5000);
    while (!view() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return view() != nullptr;
}

QQuickItem* OnboardingRig::view() const {
    QQuickWindow* window = shell.window->window();
    return window ? findItem(window->contentItem(), QStringLiteral("onboardingView")) : nullptr;
}

} // namespace talvo
