#pragma once

// The shell as the running program wires it: the navigation state, the dialogs and notifications of
// the desktop, the actions behind menus, links and notifications, the one way to quit, and the requests
// that launches hand over. Made once, after the single-instance check. Needs a QApplication.

#include "app/launch/LaunchRequest.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace talvo {

class Alerts;
class AppState;
class FileChooser;
class Library;
class MenuCommands;
class Notifications;
class Pasteboard;
class QuitController;
class RecorderControl;
class ShellActions;

class ApplicationShell {
public:
    struct Services {
        Library* library = nullptr;
        /// The clipboard the "transcribe what was copied" command reads; none when null.
        Pasteboard* pasteboard = nullptr;
        std::function<void()> toggleHandsFree;
        std::function<void()> cycleLanguage;
        /// A check for updates the user asked for.
        std::function<QCoro::Task<>()> checkForUpdates;
        /// Ends the event loop; the quit path calls it once, after a running recording has stopped.
        std::function<void()> endLoop;
    };

    explicit ApplicationShell(Services services);
    ~ApplicationShell();

    AppState& appState();
    Alerts& alerts();
    FileChooser& fileChooser();
    Notifications& notifications();
    ShellActions& actions();
    MenuCommands& commands();
    QuitController& quitController();

    /// The recorder, once made: recording requests, imports and the quit path reach it from then on.
    void setRecorder(RecorderControl* recorder);

    /// Carries out what a launch asked for, this one's or a later one's: reopening, links and files to
    /// transcribe, a named command.
    void handle(const LaunchRequest& request);

    /// SIGINT, SIGTERM and the end of the desktop session take the quit path.
    void quitOnSignalsAndLogout();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace talvo
