#pragma once

// The settings window's world over the shell's rig: a stand-in keyboard setting for the Menu key, a
// language model whose availability the caller sets, speech models of its own, MCP access in the rig's library folder with a
// server program beside it, an autostart folder of its own, a fixed list of dictation languages, and
// records of the updates checked, folders opened and programs started. The gallery renders from it,
// the settings tests drive it and the benchmarks time it.

#include "fakes/FakeKeyboardSettings.h"
#include "fakes/StubLanguageModel.h"
#include "ui/gallery/ShellRig.h"
#include "ui/settings/IntegrationSettings.h"

#include <QUrl>

#include <memory>

namespace talvo {

class FnKeyTakeover;
class LoginItem;
class MCPAccess;
class ModelManager;
class SettingsModel;
class SettingsWindow;

class SettingsRig {
public:
    /// `hub`: where the speech models download from; nothing answers on port 9 of the loopback.
    explicit SettingsRig(FixtureSize size = fixture::empty,
                         const QUrl& hub = QUrl(QStringLiteral("http://127.0.0.1:9")));
    ~SettingsRig();

    /// Makes the access switches, the model and the window again, as a new run of the program would,
    /// after the files were changed.
    void rebuild();

    /// Installs the catalogue model `id` (its folder and marker) and starts over as a new run would,
    /// so the model manager finds it.
    void installModel(const QString& id);

    /// The library folder, where "mcp.json" and the access log are.
    QString libraryFolder() const;
    QString autostartFolder() const;
    /// The server program the registration texts name; an executable file unless removed.
    QString serverPath() const;

    ShellRig shell;
    QUrl hub;
    FakeKeyboardSettings keyboard;
    StubLanguageModel languageModel;
    /// The dictation languages of the classic engine: the program's own list unless a benchmark sets more.
    QStringList supportedLanguages;
    /// Where "Add Widget…" looks for the widgets program; none there unless a test puts one.
    QString widgetsProgram;
    std::optional<IntegrationSettings::Command> notificationSettings;
    int updateChecks = 0;
    QList<QUrl> opened;
    QList<IntegrationSettings::Command> started;

    std::unique_ptr<ModelManager> models;
    std::unique_ptr<FnKeyTakeover> fnKey;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<MCPAccess> access;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<SettingsWindow> window;
};

} // namespace talvo
