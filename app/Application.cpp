#include "Application.h"

#include "QuitSignals.h"

#include "audio/LiveTranscriberFactory.h"
#include "audio/ModelManager.h"
#include "audio/SystemAudioCapture.h"
#include "dictation/DictationController.h"
#include "dictation/DictationSession.h"
#include "dictation/FnKeyTakeover.h"
#include "dictation/HUDController.h"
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

int runApplication(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals();

    prepareStartup();
    Prefs& prefs = Prefs::shared();
    Library& library = Library::shared();

    const auto hasWhisperModel = [] { return ModelManager::shared().firstInstalledModelID().has_value(); };
    OnDeviceLanguageAssistant assistant;
    DictationSession::Services services;
    services.prefs = &prefs;
    services.library = &library;
    services.inserter = &TextInserter::shared();
    services.assistant = &assistant;
    services.soundServer = systemSoundServer();
    services.makeRecognizer = [](SpeechEngineChoice engine, const QString& locale,
                                 const QStringList& vocabulary) {
        return makeLiveTranscriber(engine, locale, vocabulary);
    };
    services.accessibilityGranted = [] { return Permissions::shared().accessibilityGranted(); };
    services.hasInstalledWhisperModel = hasWhisperModel;
    // A system-audio recording would hear our own sounds, so none play while one runs.
    PulseSystemSounds sounds([] { return SystemAudioCapture::isAnyRunning(); });
    services.sounds = &sounds;
    services.clock = &MonotonicClock::system();
    services.wallClock = &Clock::system();
    DictationSession session(services);
    HUDController hud(prefs);
    DictationController dictation(prefs, session, hud, systemActiveApplicationWatcher(),
                                  MonotonicClock::system(), QCoreApplication::applicationPid());
    hud.attach(dictation);
    session.attach(dictation);

    // Start-up, in this order: the fn key, the key handling, permissions and their poll, the widgets,
    // the speech models.
    setFnKeyTakeover(prefs.trigger() == TriggerKey::fn);
    dictation.setUp(HotkeyMonitor::shared());
    Permissions& permissions = Permissions::shared();
    permissions.refreshPermissions();
    permissions.startPolling();
    scheduleWidgetRefresh();
    ModelManager::shared().autoInstallIfNeeded();
    if (usesWhisper(prefs, hasWhisperModel))
        ModelManager::shared().prewarm();

    return QApplication::exec();
}

} // namespace talvo
