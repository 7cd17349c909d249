#include "app/Application.h"

#include "app/AppServices.h"
#include "app/ApplicationShell.h"
#include "app/DesktopShortcuts.h"
#include "app/FocusFilter.h"
#include "app/Intents.h"
#include "app/IntentsService.h"
#include "app/launch/CommandNames.h"
#include "app/launch/LaunchRequest.h"
#include "app/MenuCommands.h"
#include "app/ShellActions.h"
#include "app/launch/SingleInstance.h"
#include "app/Startup.h"
#include "app/UpdateChecker.h"

#include "speechmodels/ModelManager.h"
#include "audio/SystemAudioCapture.h"
#include "speech/FileTranscriber.h"
#include "speech/SpeechError.h"
#include "speech/WhisperEngine.h"
#include "recordings/MeetingDetector.h"
#include "recordings/Processor.h"
#include "recordings/Recorder.h"
#include "dictation/DictationController.h"
#include "dictation/DictationSession.h"
#include "dictation/FnKeyTakeover.h"
#include "ui/hud/HUDController.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Toast.h"
#include "ui/overview/OverviewModel.h"
#include "ui/overview/OverviewPage.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"
#include "ui/tray/Tray.h"
#include "dictation/HotkeyMonitor.h"
#include "dictation/Permissions.h"
#include "dictation/TextInserter.h"
#include "dictation/TimerClock.h"
#include "intelligence/OnDeviceLanguageAssistant.h"
#include "model/Clock.h"
#include "model/DictationLanguages.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/SharedStats.h"
#include "model/UserDefaults.h"
#include "model/WidgetRefresh.h"
#include "platform/SoundServer.h"
#include "platform/SystemPorts.h"
#include "platform/linux/DesktopDoNotDisturb.h"
#include "platform/linux/PulseSystemSounds.h"

#include "talvo/BuildConfig.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QQmlEngine>
#include <QScopeGuard>

#include <cstdio>
#include <variant>

namespace talvo {

void prepareStartup() {
    // The settings copy counts registered defaults as values, so it must run before Prefs exists.
    Library::migrateFromOlderProduct();
    // The widgets' shared container has no owner on Linux but us; the statistics writer creates none.
    if (const auto folder = SharedStatsFile::standard().containerFolder())
        QDir().mkpath(*folder);
}

struct DictationStack::Parts {
    explicit Parts(AppServices& s)
        : services(s), assistant(s.languageModel), hud(s.prefs),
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
    services.soundServer = app.soundServer;
    services.makeRecognizer = makeRecognizer ? std::move(makeRecognizer)
                                             : [&engines = app.speechEngines](SpeechEngineChoice engine,
                                                                              const QString& locale,
                                                                              const QStringList& vocabulary) {
                                                   return makeLiveTranscriber(engines, engine, locale, vocabulary);
                                               };
    services.accessibilityGranted = [&permissions = app.permissions] { return permissions.accessibilityGranted(); };
    services.hasInstalledWhisperModel = parts.hasWhisperModel;
    services.isKnownWord = [&checker = app.spellChecker](const QString& word) { return checker.isKnownWord(word); };
    services.sounds = &parts.sounds;
    services.clock = &MonotonicClock::system();
    services.wallClock = &Clock::system();
    parts.session = std::make_unique<DictationSession>(services);
    parts.controller =
        std::make_unique<DictationController>(app.prefs, *parts.session, parts.hud, systemActiveApplicationWatcher(),
                                              MonotonicClock::system(), QCoreApplication::applicationPid());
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
    m_parts->engineChoice = QObject::connect(&app.prefs, &Prefs::engineChanged, &app.prefs,
                                             [&app] { warmUpClassic(app.speechEngines, app.prefs.engine()); });
}

DictationController& DictationStack::controller() {
    return *m_parts->controller;
}

namespace {

// The checker needs the shell's alerts and the shell's menu needs the checker: the menu reaches it
// through a pointer that is set once both exist.
QCoro::Task<> checkForUpdatesNow(UpdateChecker* const* updates) {
    if (*updates)
        co_await (*updates)->check(true);
}

QCoro::Task<> checkForUpdatesIfDue(UpdateChecker* updates) {
    updates->checkIfDue();
    co_return;
}

} // namespace

int runApplication(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setQuitOnLastWindowClosed(false);

    const auto parsed = parseLaunchArguments(QApplication::arguments().mid(1), QDir::currentPath(),
                                             MenuCommands::names() + desktopActionNames());
    if (const auto* error = std::get_if<LaunchError>(&parsed)) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message));
        return error->exitStatus;
    }
    const LaunchRequest request = std::get<LaunchRequest>(parsed);

    // One Talvo per session: a later launch hands its request to the first and ends before touching
    // the library or the settings.
    SingleInstance instance(QDBusConnection::sessionBus(), QString::fromLatin1(build::appId));
    SingleInstance::Claim claim = instance.claim();
    if (claim == SingleInstance::Claim::taken) {
        if (instance.forward(request))
            return 0;
        // The owner ended between our claim and the call: try once more to be the first.
        claim = instance.claim();
        if (claim == SingleInstance::Claim::taken) {
            std::fprintf(stderr, "talvo: the running Talvo does not answer\n");
            return 1;
        }
    }
    if (claim == SingleInstance::Claim::noBus)
        std::fprintf(stderr, "talvo: no session bus; later launches cannot reach this one\n");

    prepareStartup();
    AppServices services;
    Prefs& prefs = services.prefs;
    Library& library = services.library;
    DictationStack dictation(services);

    UpdateChecker* updater = nullptr;
    ApplicationShell::Services shellServices;
    shellServices.checkForUpdates = [&updater] { return checkForUpdatesNow(&updater); };
    shellServices.library = &library;
    shellServices.toggleHandsFree = [&dictation] { dictation.controller().toggleHandsFree(); };
    shellServices.cycleLanguage = [&prefs] { cycleLanguage(prefs); };
    shellServices.endLoop = [] { QCoreApplication::quit(); };
    ApplicationShell shell(shellServices);

    // The waits of the recorder, the toast and the processor: each checks its object after every wait, so
    // waits still pending when the program ends are ended with this clock, after those objects are gone.
    TimerClock timers;
    Recorder::Services recorderServices;
    recorderServices.library = &library;
    recorderServices.permissions = &services.permissions;
    recorderServices.appState = &shell.appState();
    recorderServices.alerts = &shell.alerts();
    recorderServices.soundServer = services.soundServer;
    recorderServices.clock = &Clock::system();
    recorderServices.timers = &timers;
    recorderServices.scheduleWidgetRefresh = [&services] { services.widgetRefresher.schedule(); };
    LinkFetcher::Settings linkSettings;
    linkSettings.defaultsFile = services.defaults.filePath();
    linkSettings.clock = &Clock::system();
    linkSettings.youtube.toolPath = YTDLP::toolPathIn(library.baseURL());
    recorderServices.links = std::make_unique<LinkFetcher>(std::move(linkSettings));
    Recorder recorder(std::move(recorderServices));
    SharedInstance<Recorder>::set(&recorder);
    const auto unpublishRecorder = qScopeGuard([] { SharedInstance<Recorder>::set(nullptr); });
    services.widgetRefresher.setRecorder(recorder);
    shell.setRecorder(&recorder);

    // The main window: one QML engine beside the Widgets of the heads-up display. The window itself is
    // made the first time it is asked for.
    Toast toast(timers);
    AppIcons appIcons;
    Kit kit(toast, systemPasteboard(), appIcons);
    QQmlEngine engine;
    attachQml(engine, kit);
    ShellModel::Services windowServices;
    windowServices.appState = &shell.appState();
    windowServices.library = &library;
    windowServices.recorder = &recorder;
    windowServices.permissions = &Permissions::shared();
    windowServices.prefs = &prefs;
    ShellModel windowModel(windowServices);
    OverviewModel::Services overviewServices;
    overviewServices.library = &library;
    overviewServices.prefs = &prefs;
    overviewServices.appState = &shell.appState();
    overviewServices.recorder = &recorder;
    overviewServices.clock = &Clock::system();
    overviewServices.icons = &appIcons;
    overviewServices.models = &services.models;
    overviewServices.chooseFilesToTranscribe = [&shell] { shell.actions().chooseFilesToTranscribe(); };
    OverviewModel overviewModel(std::move(overviewServices));
    ShellWindow mainWindow(engine, windowModel);
    mainWindow.setPage(rawValue(SidebarItem::overview), overview::pageUrl(), &overviewModel);
    shell.appState().setWindowHost(&mainWindow);

    // The settings window answers every request for it: the rail's link, Ctrl+, and the tray's item.
    LoginItem loginItem(LoginItem::defaultFolder(), LoginItem::programBesideApplication());
    SettingsModel::Services settingsServices;
    settingsServices.prefs = &prefs;
    settingsServices.permissions = &services.permissions;
    settingsServices.general = {&prefs, &loginItem, library.baseURL(), [&shell] { shell.actions().checkForUpdates(); },
                                [](const QUrl& url) { QDesktopServices::openUrl(url); }};
    settingsServices.dictation = {&prefs, &services.fnKey, &services.languageModel, &services.models};
    settingsServices.languages = {&prefs, &services.models, &FileTranscriber::supportedLanguages,
                                  [](const QString& id) { return localeDisplayName(id); }};
    settingsServices.integrations = {&services.mcpAccess, &systemPasteboard(), QString::fromLatin1(build::appId),
                                     IntegrationSettings::widgetsBesideApplication(),
                                     IntegrationSettings::desktopNotificationSettings(), {}};
    SettingsModel settingsModel(std::move(settingsServices));
    SettingsWindow settingsWindow(engine, settingsModel);
    QObject::connect(&shell.appState(), &AppState::settingsRequested, &settingsWindow, &SettingsWindow::open);

    Processor::Services processorServices;
    processorServices.library = &library;
    processorServices.prefs = &prefs;
    processorServices.recorder = &recorder;
    processorServices.notifications = &shell.notifications();
    processorServices.transcription = services.fileTranscription;
    processorServices.model = &services.languageModel;
    processorServices.timers = &timers;
    processorServices.applicationIsActive = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    processorServices.scheduleWidgetRefresh = [&services] { services.widgetRefresher.schedule(); };
    Processor processor(processorServices);
    Processor::setShared(&processor);
    QObject::connect(&recorder, &Recorder::enqueue, &processor, &Processor::enqueue);

    MeetingDetector::Services detectorServices;
    detectorServices.soundServer = services.soundServer;
    detectorServices.watcher = systemActiveApplicationWatcher();
    detectorServices.notifications = &shell.notifications();
    detectorServices.prefs = &prefs;
    detectorServices.recorder = &recorder;
    detectorServices.dictationIsIdle = [&dictation] {
        return dictation.controller().phase().kind() == DictationController::Phase::Kind::idle;
    };
    detectorServices.clock = &Clock::system();
    MeetingDetector detector(detectorServices);
    SharedInstance<MeetingDetector>::set(&detector);
    const auto unpublishDetector = qScopeGuard([] { SharedInstance<MeetingDetector>::set(nullptr); });

    TrayMenu::Services trayServices;
    trayServices.library = &library;
    trayServices.prefs = &prefs;
    trayServices.permissions = &services.permissions;
    trayServices.dictation = &dictation.controller();
    trayServices.appState = &shell.appState();
    trayServices.pasteboard = &systemPasteboard();
    trayServices.chooseFilesToTranscribe = [&shell] { shell.actions().chooseFilesToTranscribe(); };
    trayServices.quit = [&shell] { shell.actions().quit(); };
    Tray tray(trayServices, recorder);
    tray.show();

    Intents::Services intentServices;
    intentServices.library = &library;
    intentServices.recorder = &recorder;
    intentServices.appState = &shell.appState();
    intentServices.prefs = &prefs;
    intentServices.toggleHandsFree = [&dictation] { dictation.controller().toggleHandsFree(); };
    intentServices.transcribe = [&services](QString path, QString locale, SpeechEngineChoice engine) {
        return FileTranscriber::transcribe(std::move(path), std::move(locale), engine, std::nullopt, {}, {},
                                           services.fileTranscription);
    };
    Intents intents(intentServices);
    FocusFilter focus({&prefs, &recorder, [&detector](const QString& lead, const std::optional<QString>& app) {
                           detector.offerRecording(lead, app);
                       }});
    DesktopDoNotDisturb doNotDisturb(QDBusConnection::sessionBus(), DesktopDoNotDisturb::isGnomeSession());
    if (claim == SingleInstance::Claim::first)
        new IntentsService(intents, &focus, QDBusConnection::sessionBus(), instance.busObject());
    DesktopShortcuts shortcuts({&intents, &systemPasteboard(), &shell.notifications()});
    const auto handle = [&shell, &shortcuts](const LaunchRequest& request) {
        if (request.kind == LaunchRequest::Kind::action && shortcuts.trigger(request.action))
            return;
        shell.handle(request);
    };

    shell.quitOnSignalsAndLogout();
    instance.setHandler(handle);

    UpdateChecker updates(prefs.d(), shell.alerts(), Clock::system(), QString::fromUtf8(build::updateUrl),
                          QString::fromUtf8(build::version), QString::fromUtf8(build::buildNumber));
    updater = &updates;

    Startup::Services steps;
    steps.checkIfDue = [&updates] { return checkForUpdatesIfDue(&updates); };
    steps.prefs = &prefs;
    steps.library = &library;
    steps.appState = &shell.appState();
    steps.notifications = &shell.notifications();
    steps.actions = &shell.actions();
    steps.startDictation = [&dictation] { dictation.start(); };
    steps.startMeetingDetector = [&detector] { detector.start(); };
    steps.recoverInterrupted = [&recorder] { return recorder.recoverInterrupted(); };
    steps.enqueue = [&processor](const QUuid& id) { processor.enqueue(id); };
    Startup startup(steps);
    startup.run();
    focus.start(doNotDisturb);

    handle(request);
    return QApplication::exec();
}

} // namespace talvo
