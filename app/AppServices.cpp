#include "app/AppServices.h"

#include "platform/KeyboardAccess.h"
#include "platform/linux/PortalRemoteDesktop.h"

#include "model/SharedStats.h"
#include "model/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>

namespace talvo {

AppServices::AppServices()
    : clock(Clock::system()), defaults(UserDefaults::standard()), prefs(defaults, Prefs::currentLocaleId()),
      spellChecker(SpellChecker::systemFolders(), Prefs::currentLocaleId()),
      // The library is read at refresh time, after it exists.
      widgetRefresher([this]() -> const Library& { return library; }, *ports.widgetCenter,
                      SharedStatsFile::standard(), clock, timers),
      library(
          Library::defaultBaseFolder(), [](const QString& path) { return QFile::moveToTrash(path); },
          [this] { widgetRefresher.schedule(); }, clock),
      mcpAccess(library.baseFolder(), MCPAccess::serverBesideApplication()),
      models(ModelManager::defaultModelsFolder(), prefs, ModelManager::defaultHubBase()),
      whisper(WhisperEngine::modelsOf(models)),
      speechEngines(SpeechEngines::over(models, whisper, prefs, ports.speechAnalyzer)),
      fileTranscription(FileTranscriber::Services::over(speechEngines, whisper, ports.speechAnalyzer)),
      languageModel(prefs), hotkeys(ports.keyboardTap.get(), prefs),
      permissions(
          *ports.permissionProbe, [this] { hotkeys.install(); },
          [this] { return models.hasInstalledModel(); }),
      inserter(
          *ports.pasteboard, ports.focusedText.get(), ports.input.get(), ports.activeApplications.get(),
          QCoreApplication::applicationPid(), [this] { return hotkeys.isDown(); }, timers),
      fnKey(*ports.keyboardSettings, prefs) {
    // The manager warms the engine up only once it knows it: attached before start-up, so the start-up
    // warm-up and every finished install load the model ahead of the first dictation.
    models.setEngine(&whisper);
    // Choosing another trigger takes the fn key over or gives it back at once.
    prefs.setFnKeyTakeoverHook([this](bool on) { fnKey.setFnKeyTakeover(on); });
    // The desktop's consent to type for the user is kept across starts.
    if (ports.remoteKeyboard) {
        ports.remoteKeyboard->setMemory(
            {[this] { return prefs.remoteKeyboardAllowed(); },
             [this] { return prefs.remoteKeyboardRestoreToken(); },
             [this](const QString& token) { prefs.setRemoteKeyboardRestoreToken(token); },
             [this](bool allowed) { prefs.setRemoteKeyboardAllowed(allowed); }});
        // A consent given while the app runs shows in the rows at once, not at the next poll.
        QObject::connect(ports.remoteKeyboard, &PortalRemoteDesktop::stateChanged, &permissions,
                         &Permissions::refreshPermissions);
    }

    // The trigger's row follows the tap as it changes, and the key the desktop bound is the trigger's
    // name wherever that is shown.
    if (KeyboardAccess* access = ports.keyboardAccess) {
        access->watch(&permissions, [this, access] {
            prefs.setBoundTrigger(access->boundTrigger());
            permissions.refreshPermissions();
        });
    }

    SharedInstance<Prefs>::set(&prefs);
    SharedInstance<Library>::set(&library);
    SharedInstance<ModelManager>::set(&models);
    SharedInstance<WhisperEngine>::set(&whisper);
    SharedInstance<LanguageModel>::set(&languageModel);
    SharedInstance<HotkeyMonitor>::set(&hotkeys);
    SharedInstance<Permissions>::set(&permissions);
}

AppServices::~AppServices() {
    SharedInstance<Permissions>::set(nullptr);
    SharedInstance<HotkeyMonitor>::set(nullptr);
    SharedInstance<LanguageModel>::set(nullptr);
    SharedInstance<WhisperEngine>::set(nullptr);
    SharedInstance<ModelManager>::set(nullptr);
    SharedInstance<Library>::set(nullptr);
    SharedInstance<Prefs>::set(nullptr);
    prefs.setFnKeyTakeoverHook({});
    models.setEngine(nullptr);
}

} // namespace talvo
