#pragma once

// The composition root: every long-lived object of the running program, made once, here, in start-up order,
// each handed what it uses through its constructor. While they live, the `shared()` accessors return these
// instances. Library folders never make their own; tests build theirs over temporary folders and fakes.

#include "dictation/FnKeyTakeover.h"
#include "dictation/HotkeyMonitor.h"
#include "dictation/Permissions.h"
#include "dictation/TextInserter.h"
#include "intelligence/LocalLanguageModel.h"
#include "model/Library.h"
#include "model/MCPAccess.h"
#include "model/Prefs.h"
#include "model/SpellChecker.h"
#include "model/WidgetRefresh.h"
#include "speech/FileTranscriber.h"
#include "speech/LiveTranscriberFactory.h"
#include "speech/WhisperEngine.h"
#include "speechmodels/ModelManager.h"

#include <memory>

namespace talvo {

class SoundServer;
class UserDefaults;

class AppServices {
public:
    /// Makes every object over the standard user defaults and folders and the desktop's ports. Needs a
    /// QApplication; `prepareStartup()` runs first.
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // In the order they are made; each uses only those above it.
    UserDefaults& defaults;
    std::shared_ptr<SoundServer> soundServer;
    Prefs prefs;
    SpellChecker spellChecker;
    WidgetRefresher widgetRefresher;
    Library library;
    MCPAccess mcpAccess;
    ModelManager models;
    WhisperEngine whisper;
    SpeechEngines speechEngines;
    FileTranscriber::Services fileTranscription;
    LocalLanguageModel languageModel;
    HotkeyMonitor hotkeys;
    Permissions permissions;
    TextInserter inserter;
    FnKeyTakeover fnKey;
};

} // namespace talvo
