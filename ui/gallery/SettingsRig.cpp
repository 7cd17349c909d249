/*
 * Assembles the settings window over the shell's rig, with its files under the shell's folder. The
 * constructor makes what outlasts a new run of the program: the model manager, the key takeover,
 * the login item and the server file. rebuild() then makes the access switches, the model and the
 * window from them, and can be called again after files change. The services hold plain pointers,
 * so whatever replaces one of those objects must first let go of the window and the model.
 */
#include "ui/gallery/SettingsRig.h"

#include "dictation/FnKeyTakeover.h"
#include "model/Library.h"
#include "model/MCPAccess.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "speech/FileTranscriber.h"
#include "speech/SpeechError.h"
#include "speechmodels/ModelManager.h"
#include "model/Permissions.h"
#include "ui/settings/LoginItem.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"

#include <QDir>
#include <QFile>

namespace talvo {

SettingsRig::SettingsRig(FixtureSize size, const QUrl& hub) : shell(size), hub(hub) {
    keyboard.value = qint64(0);
    // Everything allowed, as on a desktop that is set up.
    shell.probe.speech = PermissionProbe::Status::authorized;
    shell.probe.screen = true;
    // Needed after the probe is changed: the shell made its Permissions before these two values
    // were set.
    shell.permissions->refreshPermissions();
    models = std::make_unique<ModelManager>(shell.dir.path() + QStringLiteral("/SettingsModels"), *shell.prefs, hub);
    // What the program has: the classic recogniser's languages (English alone with Debian's model).
    supportedLanguages = FileTranscriber::supportedLanguages();
    widgetsProgram = shell.dir.path() + QStringLiteral("/bin/talvo-widgets");
    // Opening a file for writing doesn't create its folder.
    QDir().mkpath(shell.dir.path() + QStringLiteral("/bin"));
    QFile server(serverPath());
    if (server.open(QIODevice::WriteOnly)) {
        server.write("#!/bin/sh\n");
        server.close();
        // Adds the owner's execute bit to the permissions the new file got, since a written file
        // isn't executable by itself.
        server.setPermissions(server.permissions() | QFileDevice::ExeOwner);
    }
    fnKey = std::make_unique<FnKeyTakeover>(keyboard, *shell.prefs);
    loginItem = std::make_unique<LoginItem>(autostartFolder(), shell.dir.path() + QStringLiteral("/bin/talvo"));
    rebuild();
}

// The window shows the model and the model uses the access switches, so they go in that order. The
// shell, declared first, goes last, after the members that refer to its preferences.
SettingsRig::~SettingsRig() {
    window.reset();
    model.reset();
    access.reset();
}

// The model points at the manager replaced here, so window and model go before it. The new manager
// is made after the marker is on disk, and rebuild() passes it on.
void SettingsRig::installModel(const QString& id) {
    window.reset();
    model.reset();
    const QString folder = models->modelFolder(id);
    QDir().mkpath(folder);
    QFile(folder + QStringLiteral("/.complete")).open(QIODevice::WriteOnly);
    models = std::make_unique<ModelManager>(shell.dir.path() + QStringLiteral("/SettingsModels"), *shell.prefs, hub);
    rebuild();
}

QString SettingsRig::libraryFolder() const { return shell.library->baseFolder(); }
QString SettingsRig::autostartFolder() const { return shell.dir.path() + QStringLiteral("/autostart"); }
QString SettingsRig::serverPath() const { return shell.dir.path() + QStringLiteral("/bin/talvo-mcp"); }

// Pointers to the old window, model and access end here. The counts and lists of what was asked
// for carry on across rebuilds.
void SettingsRig::rebuild() {
    window.reset();
    model.reset();
    access = std::make_unique<MCPAccess>(libraryFolder(), serverPath());

    SettingsModel::Services services;
    services.prefs = shell.prefs.get();
    services.permissions = shell.permissions.get();
    services.general.loginItem = loginItem.get();
    services.general.libraryFolder = libraryFolder();
    services.general.checkForUpdates = [this] { ++updateChecks; };
    services.general.openUrl = [this](const QUrl& url) { opened << url; };
    services.general.alerts = &shell.alerts;
    services.dictation.fnKey = fnKey.get();
    services.dictation.languageModel = &languageModel;
    services.dictation.models = models.get();
    services.languages.models = models.get();
    // Read from the member at each call, while `widgetsProgram` and `notificationSettings` below
    // are taken as they are now: change those before rebuild().
    services.languages.supportedLanguages = [this] { return supportedLanguages; };
    services.languages.displayName = [](const QString& id) {
        return localeDisplayName(id, QStringLiteral("en_US"));
    };
    services.integrations.access = access.get();
    services.integrations.pasteboard = &shell.pasteboard;
    services.integrations.busName = QStringLiteral("app.talvo.Talvo");
    services.integrations.widgetsProgram = widgetsProgram;
    services.integrations.notificationSettings = notificationSettings;
    // Records the command and reports success; no program is started.
    services.integrations.start = [this](const IntegrationSettings::Command& command) {
        started << command;
        return true;
    };
    model = std::make_unique<SettingsModel>(std::move(services));
    window = std::make_unique<SettingsWindow>(*shell.engine, *model);
}

} // namespace talvo
