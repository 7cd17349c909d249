#include "app/DictationStack.h"

#include "app/AppServices.h"
#include "audio/SystemAudioCapture.h"
#include "dictation/DictationController.h"
#include "intelligence/OnDeviceLanguageAssistant.h"
#include "model/DictationLanguages.h"
#include "platform/linux/PulseSystemSounds.h"
#include "ui/hud/HUDController.h"

#include <QCoreApplication>

namespace talvo {

struct DictationStack::Parts {
    explicit Parts(AppServices& s)
        : services(s), assistant(s.languageModel), hud(s.prefs, s.ports.compositing.get()),
          hasWhisperModel([&models = s.models] { return models.firstInstalledModelID().has_value(); }) {}

    AppServices& services;
    OnDeviceLanguageAssistant assistant;
    // A system-audio recording would hear our own sounds, so none play while one runs.
    PulseSystemSounds sounds{[] { return SystemAudioCapture::isAnyRunning(); }};
    std::unique_ptr<DictationSession> session;
    HUDController hud;
    std::unique_ptr<DictationController> controller;
    InstalledWhisperModelQuery hasWhisperModel;
    QMetaObject::Connection engineChoice;
};

DictationStack::DictationStack(AppServices& app, DictationSession::MakeRecognizer makeRecognizer)
    : m_parts(std::make_unique<Parts>(app)) {
    Parts& parts = *m_parts;
    DictationSession::Services services;
    services.prefs = &app.prefs;
    services.library = &app.library;
    services.inserter = &app.inserter;
    services.assistant = &parts.assistant;
    services.soundServer = app.ports.soundServer;
    services.makeRecognizer =
        makeRecognizer ? std::move(makeRecognizer)
                       : [&engines = app.speechEngines](SpeechEngineChoice engine, const QString& locale,
                                                        const QStringList& vocabulary) {
                             return makeLiveTranscriber(engines, engine, locale, vocabulary);
                         };
    // Delivery needs only the paste: on a desktop that cannot watch the key, a dictation started from the
    // menu or a link is still typed in.
    services.accessibilityGranted = [&permissions = app.permissions] { return permissions.pasteGranted(); };
    services.hasInstalledWhisperModel = parts.hasWhisperModel;
    services.isKnownWord = [&checker = app.spellChecker](const QString& word) {
        return checker.isKnownWord(word);
    };
    services.sounds = &parts.sounds;
    // Waits end with the program's timers, so none is left suspended at quit.
    services.clock = &app.timers;
    services.wallClock = &app.clock;
    parts.session = std::make_unique<DictationSession>(services);
    parts.controller = std::make_unique<DictationController>(app.prefs, *parts.session, parts.hud,
                                                             app.ports.activeApplications.get(), app.timers,
                                                             QCoreApplication::applicationPid());
    parts.hud.attach(*parts.controller);
    SharedInstance<DictationController>::set(parts.controller.get());
}

DictationStack::~DictationStack() {
    QObject::disconnect(m_parts->engineChoice);
    SharedInstance<DictationController>::set(nullptr);
}

void DictationStack::start() {
    AppServices& app = m_parts->services;
    app.fnKey.setFnKeyTakeover(app.prefs.trigger() == TriggerKey::fn);
    m_parts->controller->setUp(app.hotkeys);
    // Its first use reads what the desktop allows; the poll keeps that current.
    app.permissions.startPolling();
    app.widgetRefresher.schedule();
    app.models.autoInstallIfNeeded();
    if (usesWhisper(app.prefs, m_parts->hasWhisperModel))
        app.models.prewarm();
    // The classic engine's model is loaded ahead as well, now and whenever the choice turns to it: on a
    // slow machine its load takes longer than a dictation waits for its recogniser.
    warmUpClassic(app.speechEngines, app.prefs.engine());
    QObject::disconnect(m_parts->engineChoice);
    m_parts->engineChoice = QObject::connect(&app.prefs, &Prefs::engineChanged, &app.prefs, [&app] {
        warmUpClassic(app.speechEngines, app.prefs.engine());
    });
}

DictationController& DictationStack::controller() {
    return *m_parts->controller;
}

} // namespace talvo
