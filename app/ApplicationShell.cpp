/*
 * Holds the parts of the running program that the window, tray and recordings share, and routes
 * each launch request to them. They live in one heap-allocated `Parts`, and the accessors return
 * references into it that last as long as the shell. The recorder is made after the shell and
 * arrives through `setRecorder`. The quit action, termination signals and logout all end in the
 * same `QuitController`.
 */
#include "app/ApplicationShell.h"

#include "app/DialogFileChooser.h"
#include "app/MenuCommands.h"
#include "app/QuitController.h"
#include "app/QuitSignals.h"
#include "app/ShellActions.h"
#include "app/WidgetAlerts.h"

#include "model/AppState.h"
#include "platform/linux/FreedesktopNotifications.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QUrl>

namespace talvo {

struct ApplicationShell::Parts {
    explicit Parts(const Services& services)
        : appState(*services.library), quit(nullptr, services.endLoop), actions(shellServices(services)),
          commands(actions) {}

    ShellActions::Services shellServices(const Services& services) {
        ShellActions::Services s;
        s.appState = &appState;
        s.fileChooser = &fileChooser;
        s.pasteboard = services.pasteboard;
        s.toggleHandsFree = services.toggleHandsFree;
        s.cycleLanguage = services.cycleLanguage;
        s.checkForUpdates = services.checkForUpdates;
        // Captures this `Parts`, which stays at one address because the shell holds it by pointer.
        s.quit = [this] { quit.requestQuit(); };
        return s;
    }

    // Declaration order matters: `actions` takes pointers to members above it and `commands` is
    // built over `actions`, so each goes before what it uses.
    AppState appState;
    WidgetAlerts alerts;
    DialogFileChooser fileChooser;
    FreedesktopNotifications notifications;
    QuitController quit;
    ShellActions actions;
    MenuCommands commands;
};

ApplicationShell::ApplicationShell(Services services) : m_parts(std::make_unique<Parts>(services)) {}

ApplicationShell::~ApplicationShell() = default;

AppState& ApplicationShell::appState() {
    return m_parts->appState;
}
Alerts& ApplicationShell::alerts() {
    return m_parts->alerts;
}
FileChooser& ApplicationShell::fileChooser() {
    return m_parts->fileChooser;
}
Notifications& ApplicationShell::notifications() {
    return m_parts->notifications;
}
ShellActions& ApplicationShell::actions() {
    return m_parts->actions;
}
MenuCommands& ApplicationShell::commands() {
    return m_parts->commands;
}
QuitController& ApplicationShell::quitController() {
    return m_parts->quit;
}

void ApplicationShell::setRecorder(RecorderControl* recorder) {
    m_parts->actions.setRecorder(recorder);
    m_parts->quit.setRecorder(recorder);
}

void ApplicationShell::handle(const LaunchRequest& request) {
    switch (request.kind) {
    case LaunchRequest::Kind::reopen:
        m_parts->actions.reopen();
        break;
    case LaunchRequest::Kind::open: {
        QList<QUrl> files;
        for (const QString& uri : request.uris) {
            const QUrl url(uri, QUrl::StrictMode);
            if (url.isLocalFile())
                files << url;
            else
                m_parts->actions.handleURL(uri);
        }
        // Files go over in one call, after the other URIs; a request without files starts no
        // transcription.
        if (!files.isEmpty())
            m_parts->actions.transcribeFiles(files);
        break;
    }
    case LaunchRequest::Kind::action:
        // `Program::handle` offers an action to the desktop shortcuts first; what they decline
        // arrives here.
        m_parts->commands.trigger(request.action);
        break;
    }
}

void ApplicationShell::quitOnSignalsAndLogout() {
    // Needs the application object to exist. As the connection's context, the controller takes the
    // logout handler with it when destroyed.
    QuitController* quit = &m_parts->quit;
    quitOnTerminationSignals([quit] { quit->requestQuit(); });
    // Logging out asks every program to save; a running recording is stopped within the bound.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, quit,
                     [quit](QSessionManager&) { quit->requestQuit(); });
}

} // namespace talvo
