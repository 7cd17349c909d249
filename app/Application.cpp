#include "app/Application.h"

#include "app/QuitSignals.h"

#include "speechmodels/ModelManager.h"
#include "audio/SystemAudioCapture.h"
#include "dictation/DictationController.h"
#include "dictation/DictationSession.h"
#include "dictation/FnKeyTakeover.h"
#include "ui/hud/HUDController.h"
#include "dictation/HotkeyMonitor.h"
#include "dictation/Permissions.h"
#include "dictation/TextInserter.h"
#include "intelligence/OnDeviceLanguageAssistant.h"
#include "model/Clock.h"
#include "model/DictationLanguages.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/SharedStats.h"
#include "model/WidgetRefresh.h"
#include "platform/SoundServer.h"
#include "platform/SystemPorts.h"
#include "platform/linux/PulseSystemSounds.h"

#include <QApplication>
#include <QDir>

namespace talvo {

void prepareStartup() {
    // The settings copy counts registered defaults as values, so it must run before Prefs exists.
    Library::migrateFromOlderProduct();
    // The widgets' shared container has no owner on Linux but us; the statistics writer creates none.
    if (const auto folder = SharedStatsFile::standard().containerFolder())
        QDir().mkpath(*folder);
}

struct DictationStack::Parts {
    explicit Parts(Prefs& p) : prefs(p) {}

    Prefs& prefs;
    OnDeviceLanguageAssistant assistant;
    // A system-audio recording would hear our own sounds, so none play while one runs.
    PulseSystemSounds sounds{[] { return SystemAudioCapture::isAnyRunning(); }};
    std::unique_ptr<DictationSession> session;
    HUDController hud{prefs};
    std::unique_ptr<DictationController> controller;

    static bool hasWhisperModel() { return ModelManager::shared().firstInstalledModelID().has_value(); }
};

DictationStack::DictationStack(Prefs& prefs, Library& library, DictationSession::MakeRecognizer makeRecognizer)
    : m_parts(std::make_unique<Parts>(prefs)) {
    Parts& parts = *m_parts;
    DictationSession::Services services;
    services.prefs = &prefs;
    services.library = &library;
    services.inserter = &TextInserter::shared();
    services.assistant = &parts.assistant;
    services.soundServer = systemSoundServer();
    // Empty: the session makes the engine the choice names.
    services.makeRecognizer = std::move(makeRecognizer);
    services.accessibilityGranted = [] { return Permissions::shared().accessibilityGranted(); };
    services.hasInstalledWhisperModel = &Parts::hasWhisperModel;
    services.sounds = &parts.sounds;
    services.clock = &MonotonicClock::system();
    services.wallClock = &Clock::system();
    parts.session = std::make_unique<DictationSession>(services);
    parts.controller =
        std::make_unique<DictationController>(prefs, *parts.session, parts.hud, systemActiveApplicationWatcher(),
                                              MonotonicClock::system(), QCoreApplication::applicationPid());
    parts.hud.attach(*parts.controller);
    parts.session->attach(*parts.controller);
}

DictationStack::~DictationStack() = default;

void DictationStack::start() {
    Prefs& prefs = m_parts->prefs;
    setFnKeyTakeover(prefs.trigger() == TriggerKey::fn);
    m_parts->controller->setUp(HotkeyMonitor::shared());
    // Its first use reads what the desktop allows; the poll keeps that current.
    Permissions::shared().startPolling();
    scheduleWidgetRefresh();
    ModelManager::shared().autoInstallIfNeeded();
    if (usesWhisper(prefs, &Parts::hasWhisperModel))
        ModelManager::shared().prewarm();
}

int runApplication(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals();

    prepareStartup();
    DictationStack dictation(Prefs::shared(), Library::shared());
    dictation.start();
    return QApplication::exec();
}

} // namespace talvo
