#pragma once

// The composition root's foundation: the desktop's ports, the clocks and every long-lived model object,
// engine and store, made once, here, in start-up order, each handed what it uses through its constructor.
// What shows or serves something on top of these (dictation, shell, recordings, the main window and its
// pages' view-models, tray, intents, updates) is made over them in `Application.cpp`. While they live,
// the `shared()` accessors return these instances. Library folders never make their own; tests build
// theirs over temporary folders and fakes. Main thread only.

#include "dictation/FnKeyTakeover.h"
#include "dictation/HotkeyMonitor.h"
#include "model/Permissions.h"
#include "model/TimerClock.h"
#include "dictation/TextInserter.h"
#include "intelligence/LocalLanguageModel.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/MCPAccess.h"
#include "model/Prefs.h"
#include "model/SpellChecker.h"
#include "model/WidgetRefresh.h"
#include "platform/linux/DesktopPorts.h"
#include "speech/FileTranscriber.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperEngine.h"
#include "speechmodels/ModelManager.h"

#include <memory>

namespace talvo {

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

    // The desktop and time: fetched or made here only, and handed down.
    DesktopPorts ports;
    const Clock& clock;
    /// The waits of dictation, the recorder, the toast, the processor and the text inserter. Each checks its object
    /// after every wait, so waits still pending when the program ends are ended with this clock, after
    /// those objects are gone: it is made before them all.
    TimerClock timers;

    // Settings, library, models and engines.
    UserDefaults& defaults;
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
