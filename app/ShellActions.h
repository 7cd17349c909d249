#pragma once

// What the user can ask of Talvo from outside its windows: the menu commands, links of the "talvo"
// scheme, answers to notifications, a second launch. Each request is handed to the object that owns it
// (the recorder, the dictation controller, the navigation state); nothing here keeps state. Main thread.

#include "model/AppState.h"
#include "model/Records.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class FileChooser;
class Pasteboard;
class RecorderControl;
struct NotificationResponse;

class ShellActions {
public:
    struct Services {
        AppState* appState = nullptr;
        /// Null until a recorder exists: recording and import requests then do nothing.
        RecorderControl* recorder = nullptr;
        FileChooser* fileChooser = nullptr;
        Pasteboard* pasteboard = nullptr;
        /// The dictation controller's hands-free rule.
        std::function<void()> toggleHandsFree;
        /// Moves the dictation language to the next favourite.
        std::function<void()> cycleLanguage;
        /// A check for updates the user asked for; empty while there is no update checker.
        std::function<QCoro::Task<>()> checkForUpdates;
        /// The application's one way to end.
        std::function<void()> quit;
    };

    explicit ShellActions(Services services);

    const Services& services() const { return m_services; }
    /// The recorder is made after the navigation state it uses, so it joins later.
    void setRecorder(RecorderControl* recorder) { m_services.recorder = recorder; }

    // Recordings: each request starts a task that is not kept; the recorder ignores a start while it
    // records and a stop while it is idle.
    void startRecording(RecordingKind kind, std::optional<QString> appName = std::nullopt);
    void stopRecording();
    void bookmark();

    void toggleHandsFree();
    void cycleLanguage();
    void checkForUpdates();
    void quit();

    /// Switches the main window to `item`; with `raise` also brings it forward.
    void showSection(SidebarItem item, bool raise);
    void showMainWindow();
    /// The user opened Talvo again: the main window comes back when no window is visible.
    void reopen();

    /// Lets the user choose audio or video files and imports them; cancelling changes nothing.
    void chooseFilesToTranscribe();
    /// Imports the plain text on the clipboard as a link, then shows the main window in every case.
    void transcribeLinkFromClipboard();
    /// Imports local files (a file manager's or a second launch's), then shows the main window.
    void transcribeFiles(const QList<QUrl>& files);

    /// Carries out a link of the "talvo" scheme given as raw text; anything else is ignored.
    void handleURL(const QString& text);
    /// The user answered a notification.
    void handleNotificationResponse(const NotificationResponse& response);

private:
    Services m_services;
};

} // namespace talvo
