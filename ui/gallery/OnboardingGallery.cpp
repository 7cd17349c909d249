#include "ui/gallery/OnboardingGallery.h"

#include "model/Prefs.h"
#include "speechmodels/ModelManager.h"
#include "ui/gallery/OnboardingRig.h"
#include "ui/gallery/Render.h"
#include "ui/kit/Theme.h"
#include "ui/shell/ShellWindow.h"

#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>

namespace talvo {

void renderOnboarding(const std::function<void(const QImage&, const QString&)>& save) {
    const auto shot = [&save](OnboardingRig& rig, const QString& name) {
        if (rig.showSheet())
            save(renderWindow(*rig.shell.window->window()), QStringLiteral("onboarding-") + name);
        else
            save(QImage(), QStringLiteral("onboarding-") + name);
    };
    const ModelManager::Model& recommended = ModelManager::catalog().last();
    {
        // A download under way, from a hub on the loopback that takes the request and never answers.
        QTcpServer hub;
        hub.listen(QHostAddress::LocalHost);
        QList<QTcpSocket*> held;
        QObject::connect(&hub, &QTcpServer::newConnection, [&hub, &held] { held << hub.nextPendingConnection(); });
        OnboardingRig rig(fixture::empty, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(hub.serverPort())));
        rig.setGranted(false, false, false, false);
        rig.models->downloadModel(recommended);
        rig.models->reportProgress(0.12, recommended);
        shot(rig, QStringLiteral("nothing-granted-download-12"));
    }
    {
        OnboardingRig rig;
        rig.installModel(ModelManager::catalog().first().id);
        rig.setGranted(true, true, true, true);
        rig.shell.prefs->setTrigger(TriggerKey::fn);
        shot(rig, QStringLiteral("all-granted-fn"));
    }
    {
        OnboardingRig rig;
        rig.setGranted(true, false, false, true);
        rig.shell.prefs->setTrigger(TriggerKey::rightOption);
        shot(rig, QStringLiteral("right-alt-accessibility-missing"));
    }
    {
        // A Wayland desktop: the key the desktop bound is the one named, and the Accessibility row says
        // what is missing and the step that fixes it.
        OnboardingRig rig;
        rig.shell.probe.problem =
            QStringLiteral("The dictation key works only in X11 windows here. sudo usermod -aG "
                           "input $USER, then log in again.");
        rig.setGranted(true, false, false, true);
        rig.shell.prefs->setBoundTrigger(QStringLiteral("Ctrl+Alt+Shift+F12"));
        shot(rig, QStringLiteral("wayland-bound-trigger-accessibility-missing"));
    }
    {
        // Nothing answers on the hub's port: the download fails and the picker says so.
        OnboardingRig rig;
        rig.setGranted(true, true, false, false);
        rig.models->downloadModel(recommended);
        const QDeadlineTimer deadline(5000);
        while (rig.models->state(recommended).kind() != ModelManager::State::Case::failed && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        shot(rig, QStringLiteral("download-failed"));
    }
    {
        // The desktop's larger text wraps within the width; a lower window scrolls the sheet.
        Theme::setDesktopFontPointsForTesting(16.5);
        {
            OnboardingRig rig;
            rig.setGranted(false, false, false, false);
            shot(rig, QStringLiteral("text-%1x").arg(Theme::textScale(16.5)));
        }
        Theme::setDesktopFontPointsForTesting(0);
        OnboardingRig rig;
        rig.setGranted(false, true, false, false);
        rig.shell.window->showMainWindow();
        rig.shell.window->window()->resize(1040, 620);
        shot(rig, QStringLiteral("window-620"));
    }
}

} // namespace talvo
