#pragma once

// The General tab: starting at login, sounds, history, update checks, the data folder and the promise
// that nothing leaves the computer.

#include "ui/settings/LoginItem.h"
#include "ui/settings/SettingsTab.h"

#include <QUrl>

#include <functional>

namespace talvo {

class Alerts;

class Prefs;

class GeneralSettings : public SettingsTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")

public:
    struct Services {
        Prefs* prefs = nullptr;
        LoginItem* loginItem = nullptr;
        /// The library folder "Show Data in File Manager" opens.
        QString libraryFolder;
        /// Starts a check the user asked for; a check already running makes it end at once.
        std::function<void()> checkForUpdates;
        /// Opens a folder in the desktop's file manager.
        std::function<void(const QUrl&)> openUrl;
        /// Tells the user why the login toggle could not be changed.
        Alerts* alerts = nullptr;
    };

    /// Every pointer must be set and outlive the tab.
    explicit GeneralSettings(Services services, QObject* parent = nullptr);

    /// What the login toggle shows: the entry's state when the tab last appeared, or after a change.
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool on);

    /// Reads the autostart entry again: it may have been changed elsewhere (by hand, or the desktop's
    /// own settings) since the tab last showed.
    void appeared() override;

private:
    Services m_services;
    bool m_launchAtLogin = false;
};

} // namespace talvo
