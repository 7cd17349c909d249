#include "app/Application.h"

#include "app/AppServices.h"
#include "app/ApplicationShell.h"
#include "app/DamagedFileNotices.h"
#include "app/DesktopShortcuts.h"
#include "app/DictationStack.h"
#include "app/FocusFilter.h"
#include "app/HandedOverData.h"
#include "app/Intents.h"
#include "app/IntentsService.h"
#include "app/MenuCommands.h"
#include "app/ShellActions.h"
#include "app/Startup.h"
#include "app/UpdateChecker.h"
#include "app/launch/CommandNames.h"
#include "app/launch/LaunchRequest.h"
#include "app/launch/LauncherManual.h"
#include "app/launch/SingleInstance.h"

#include "dictation/DictationController.h"
#include "model/AppState.h"
#include "model/DictationLanguages.h"
#include "model/SharedStats.h"
#include "model/UserDefaults.h"
#include "platform/linux/AppearancePortal.h"
#include "platform/linux/DesktopDoNotDisturb.h"
#include "platform/linux/DesktopSession.h"
#include "platform/linux/X11FloatingWindows.h"
#include "platform/linux/X11WindowCoverage.h"
#include "recordings/MeetingDetector.h"
#include "recordings/Processor.h"
#include "recordings/Recorder.h"
#include "speech/FileTranscriber.h"
#include "speech/SpeechError.h"
#include "ui/ask/AskModel.h"
#include "ui/ask/AskPage.h"
#include "ui/history/ClipPlayer.h"
#include "ui/history/HistoryModel.h"
#include "ui/history/HistoryPage.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toast.h"
#include "ui/mini/MiniRecorderWindow.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/overview/OverviewModel.h"
#include "ui/overview/OverviewPage.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/QuickRenderer.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"
#include "ui/tray/Tray.h"
#include "ui/vocabulary/VocabularyModel.h"
#include "ui/vocabulary/VocabularyPage.h"

#include "talvo/BuildConfig.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QQmlEngine>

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

namespace {

// A coroutine of its own rather than a coroutine lambda, whose captures GCC 12 mishandles.
QCoro::Task<> checkForUpdatesIfDue(UpdateChecker& updates) {
    updates.checkIfDue();
    co_return;
}

// The rest of the running program, over `AppServices`, in start-up order: each part uses only those made
// before it. Every long-lived object is a member of one of these; nothing else makes one.

// Meetings, voice notes and imports: the recorder, the processing queue it feeds and the meeting detector.
struct Recordings {
    Recordings(AppServices& app, ApplicationShell& shell, DictationStack& dictation)
        : recorder(recorderServices(app, shell)), processor(processorServices(app, shell)),
          detector(detectorServices(app, shell, dictation)) {
        SharedInstance<Recorder>::set(&recorder);
        SharedInstance<Processor>::set(&processor);
        SharedInstance<MeetingDetector>::set(&detector);
        app.widgetRefresher.setRecorder(recorder);
        shell.setRecorder(&recorder);
        QObject::connect(&recorder, &Recorder::readyForProcessing, &processor, &Processor::enqueue);
    }
    ~Recordings() {
        SharedInstance<MeetingDetector>::set(nullptr);
        SharedInstance<Processor>::set(nullptr);
        SharedInstance<Recorder>::set(nullptr);
    }

    static Recorder::Services recorderServices(AppServices& app, ApplicationShell& shell) {
        Recorder::Services s;
        s.library = &app.library;
        s.permissions = &app.permissions;
        s.appState = &shell.appState();
        s.alerts = &shell.alerts();
        s.soundServer = app.ports.soundServer;
        s.clock = &app.clock;
        s.timers = &app.timers;
        s.scheduleWidgetRefresh = [&app] { app.widgetRefresher.schedule(); };
        LinkFetcher::Settings links;
        links.defaultsFile = app.defaults.filePath();
        links.clock = &app.clock;
        links.youtube.toolPath = YTDLP::toolPathIn(app.library.baseFolder());
        s.links = std::make_unique<LinkFetcher>(std::move(links));
        return s;
    }

    Processor::Services processorServices(AppServices& app, ApplicationShell& shell) {
        Processor::Services s;
        s.library = &app.library;
        s.prefs = &app.prefs;
        s.recorder = &recorder;
        s.notifications = &shell.notifications();
        s.transcription = app.fileTranscription;
        s.model = &app.languageModel;
        s.timers = &app.timers;
        s.applicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
        s.scheduleWidgetRefresh = [&app] { app.widgetRefresher.schedule(); };
        return s;
    }

    MeetingDetector::Services detectorServices(AppServices& app, ApplicationShell& shell,
                                               DictationStack& dictation) {
        MeetingDetector::Services s;
        s.soundServer = app.ports.soundServer;
        s.watcher = app.ports.activeApplications.get();
        s.notifications = &shell.notifications();
        s.prefs = &app.prefs;
        s.recorder = &recorder;
        s.dictationIsIdle = [&dictation] {
            return dictation.controller().phase().kind() == DictationController::Phase::Kind::idle;
        };
        s.clock = &app.clock;
        return s;
    }

    Recorder recorder;
    Processor processor;
    MeetingDetector detector;
};

// The main window: one QML engine beside the Widgets of the heads-up display, and the view-models of its
// pages. A page's view-model is a member here, handed to the window with `setPage`. The window itself is
// made the first time it is asked for.
struct MainWindow {
    MainWindow(AppServices& app, ApplicationShell& shell, Recorder& recorder, Processor& processor)
        : toast(app.timers), kit(toast, *app.ports.pasteboard, appIcons),
          exporter(shell.fileChooser(), shell.alerts()), shellModel(shellServices(app, shell, recorder)),
          overview(overviewServices(app, shell, recorder)), clipPlayer(app.ports.soundServer, app.timers),
          history({&app.library, &app.prefs, &shell.appState(), &app.clock, &clipPlayer, &kit,
                   app.ports.fileManager.get()}),
          vocabulary(TryItModel::Services{
              &app.library, &app.prefs,
              [&models = app.models] { return models.firstInstalledModelID().has_value(); },
              [&checker = app.spellChecker](const QString& word) { return checker.isKnownWord(word); }}),
          ask({&app.library, &shell.appState(), &app.languageModel, &kit, &app.clock}),
          recordingPages(recordingPageServices(app, shell, recorder, processor)), window(engine, shellModel),
          floatingWindows(app.ports.session.compositor == DesktopSession::Compositor::wlroots),
          miniRecorder(engine, recorder, app.prefs, &floatingWindows, nullptr, app.ports.compositing.get()),
          loginItem(LoginItem::defaultFolder(), LoginItem::programBesideApplication()),
          settings(settingsServices(app, shell, loginItem)), settingsWindow(engine, settings),
          onboarding({&app.prefs, &app.permissions, &shell.appState(), &app.models, &app.fnKey,
                      &shell.notifications(), [this] { settings.showSpeechModels(); }}),
          recorder(recorder) {
        attachQml(engine, kit);
        // A Whisper model installed may change the language the Try-it card cleans in.
        QObject::connect(&app.models, &ModelManager::statesChanged, vocabulary.tryIt(), &TryItModel::refresh);
        window.setPage(rawValue(SidebarItem::overview), overview::pageUrl(), &overview);
        window.setPage(rawValue(SidebarItem::history), history::pageUrl(), &history);
        window.setPage(rawValue(SidebarItem::vocabulary), vocabulary::pageUrl(), &vocabulary);
        QObject::connect(&app.languageModel, &LocalLanguageModel::availabilityChanged, &ask,
                         &AskModel::refreshAvailability);
        window.setPage(rawValue(SidebarItem::ask), talvo::ask::pageUrl(), &ask);
        recordingPages.addTo(window);
        window.setOnboarding(talvo::onboarding::viewUrl(), &onboarding);
        window.setCommands(shell.commands().all());
        // Light or dark as the desktop prefers, live; the palette decides where no portal tells.
        QObject::connect(&appearance, &AppearancePortal::changed, &appearance,
                         [this] { Theme::setDesktopPreference(appearance.prefersDark()); });
        recorder.setMiniRecorder(&miniRecorder);
        shell.appState().setWindowHost(&window);
        // The settings window answers every request for it: the rail's link, Ctrl+, and the tray's item.
        QObject::connect(&shell.appState(), &AppState::settingsRequested, &settingsWindow,
                         &SettingsWindow::open);
    }

    ~MainWindow() {
        recorder.setMiniRecorder(nullptr);
        // The windows' QML binds to the view-models, some of which go before the windows would: the QML
        // goes first, with what it left for deletion, so no binding runs against a model that is gone.
        delete settingsWindow.window();
        delete window.window();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RecordingPages::Services recordingPageServices(AppServices& app, ApplicationShell& shell,
                                                   Recorder& recorder, Processor& processor) {
        RecordingPages::Services s;
        s.library = &app.library;
        s.appState = &shell.appState();
        s.recorder = &recorder;
        s.clock = &app.clock;
        s.chooseFilesToTranscribe = [&shell] { shell.actions().chooseFilesToTranscribe(); };
        s.scheduleWidgetRefresh = [&app] { app.widgetRefresher.schedule(); };
        InspectorContext::Services& i = s.inspector;
        i.library = &app.library;
        i.prefs = &app.prefs;
        i.toast = &toast;
        i.pasteboard = app.ports.pasteboard.get();
        i.fileManager = app.ports.fileManager.get();
        i.exporter = &exporter;
        i.languageModel = &app.languageModel;
        i.summarize = [&processor](QUuid id) { return processor.summarize(id, true); };
        i.enqueue = [&processor](QUuid id) { processor.enqueue(id); };
        i.whisperInstalled = [&models = app.models] { return models.firstInstalledModelID().has_value(); };
        i.analyzerAvailable = app.speechEngines.analyzerAvailable;
        i.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
        s.soundServer = app.ports.soundServer;
        s.timers = &app.timers;
        s.enqueue = [&processor](const QUuid& id) { processor.enqueue(id); };
        return s;
    }

    static ShellModel::Services shellServices(AppServices& app, ApplicationShell& shell, Recorder& recorder) {
        ShellModel::Services s;
        s.appState = &shell.appState();
        s.library = &app.library;
        s.recorder = &recorder;
        s.permissions = &app.permissions;
        s.prefs = &app.prefs;
        return s;
    }

    static SettingsModel::Services settingsServices(AppServices& app, ApplicationShell& shell,
                                                    LoginItem& loginItem) {
        SettingsModel::Services s;
        s.prefs = &app.prefs;
        s.permissions = &app.permissions;
        s.general = {&app.prefs,
                     &loginItem,
                     app.library.baseFolder(),
                     [&shell] { shell.actions().checkForUpdates(); },
                     [](const QUrl& url) { QDesktopServices::openUrl(url); },
                     &shell.alerts()};
        s.dictation = {&app.prefs, &app.fnKey, &app.languageModel, &app.models};
        s.languages = {&app.prefs, &app.models, &FileTranscriber::supportedLanguages,
                       [](const QString& id) { return localeDisplayName(id); }};
        s.integrations = {&app.mcpAccess,
                          app.ports.pasteboard.get(),
                          QString::fromLatin1(build::appId),
                          IntegrationSettings::widgetsBesideApplication(),
                          IntegrationSettings::desktopNotificationSettings(),
                          {}};
        return s;
    }

    OverviewModel::Services overviewServices(AppServices& app, ApplicationShell& shell, Recorder& recorder) {
        OverviewModel::Services s;
        s.library = &app.library;
        s.prefs = &app.prefs;
        s.appState = &shell.appState();
        s.recorder = &recorder;
        s.clock = &app.clock;
        s.icons = &appIcons;
        s.models = &app.models;
        s.chooseFilesToTranscribe = [&shell] { shell.actions().chooseFilesToTranscribe(); };
        return s;
    }

    // Animations pause while a window is fully covered, which only this watcher can tell on X11.
    X11WindowCoverage coverage;
    AppearancePortal appearance{QDBusConnection::sessionBus()};
    Toast toast;
    AppIcons appIcons;
    Kit kit;
    TranscriptExport exporter;
    QQmlEngine engine;
    ShellModel shellModel;
    // The pages' view-models.
    OverviewModel overview;
    // One clip player for the whole program: a clip plays on when the history page goes.
    ClipPlayer clipPlayer;
    HistoryModel history;
    VocabularyModel vocabulary;
    AskModel ask;
    RecordingPages recordingPages;
    ShellWindow window;
    X11FloatingWindows floatingWindows;
    MiniRecorderWindow miniRecorder;
    LoginItem loginItem;
    SettingsModel settings;
    SettingsWindow settingsWindow;
    OnboardingModel onboarding;
    Recorder& recorder;
};

// What the desktop reaches Talvo through besides the window: the tray, the intents on the session bus,
// the do-not-disturb filter, the desktop entry's actions and the update checker.
struct DesktopIntegration {
    DesktopIntegration(AppServices& app, ApplicationShell& shell, DictationStack& dictation,
                       Recordings& recordings)
        : tray(trayServices(app, shell, dictation), recordings.recorder),
          intents(intentServices(app, shell, dictation, recordings.recorder)),
          focus({&app.prefs, &recordings.recorder,
                 [&detector = recordings.detector](const QString& lead, const std::optional<QString>& app) {
                     detector.offerRecording(lead, app);
                 }}),
          doNotDisturb(QDBusConnection::sessionBus(), DesktopDoNotDisturb::isGnomeSession()),
          shortcuts({&intents, app.ports.pasteboard.get(), &shell.notifications()}),
          updates(app.prefs, shell.alerts(), app.clock, QString::fromUtf8(build::updateUrl),
                  QString::fromUtf8(build::version), QString::fromUtf8(build::buildNumber)) {
        tray.show();
    }

    static TrayMenu::Services trayServices(AppServices& app, ApplicationShell& shell,
                                           DictationStack& dictation) {
        TrayMenu::Services s;
        s.library = &app.library;
        s.prefs = &app.prefs;
        s.permissions = &app.permissions;
        s.dictation = &dictation.controller();
        s.appState = &shell.appState();
        s.pasteboard = app.ports.pasteboard.get();
        s.chooseFilesToTranscribe = [&shell] { shell.actions().chooseFilesToTranscribe(); };
        s.quit = [&shell] { shell.actions().quit(); };
        return s;
    }

    static Intents::Services intentServices(AppServices& app, ApplicationShell& shell,
                                            DictationStack& dictation, Recorder& recorder) {
        Intents::Services s;
        s.library = &app.library;
        s.recorder = &recorder;
        s.appState = &shell.appState();
        s.prefs = &app.prefs;
        s.toggleHandsFree = [&dictation] { dictation.controller().toggleHandsFree(); };
        s.transcribe = [&app](QString path, QString locale, SpeechEngineChoice engine) {
            return FileTranscriber::transcribe(std::move(path), std::move(locale), engine, std::nullopt, {},
                                               {}, app.fileTranscription);
        };
        return s;
    }

    Tray tray;
    Intents intents;
    FocusFilter focus;
    DesktopDoNotDisturb doNotDisturb;
    DesktopShortcuts shortcuts;
    UpdateChecker updates;
};

// Every long-lived object of the running program, made in start-up order and gone in the reverse.
class Program {
public:
    Program(SingleInstance& instance, SingleInstance::Claim claim)
        : dictation(services), shell(shellServices()), damagedFiles(shell.notifications()),
          recordings(services, shell, dictation),
          window(services, shell, recordings.recorder, recordings.processor),
          desktop(services, shell, dictation, recordings), startup(startupSteps()) {
        if (claim == SingleInstance::Claim::first)
            new IntentsService(desktop.intents, &desktop.focus, QDBusConnection::sessionBus(),
                               instance.busObject());
        shell.quitOnSignalsAndLogout();
        instance.setHandler([this](const LaunchRequest& request) { handle(request); });
    }

    /// The start-up steps, then what this launch asked for.
    void start(const LaunchRequest& request) {
        startup.run();
        desktop.focus.start(desktop.doNotDisturb);
        handle(request);
    }

private:
    ApplicationShell::Services shellServices() {
        ApplicationShell::Services s;
        s.library = &services.library;
        s.pasteboard = services.ports.pasteboard.get();
        // The checker is made after the shell, whose menu already offers it; both exist before the menu
        // can be used.
        s.checkForUpdates = [this]() -> QCoro::Task<> { return desktop.updates.check(true); };
        s.toggleHandsFree = [this] { dictation.controller().toggleHandsFree(); };
        s.cycleLanguage = [this] { cycleLanguage(services.prefs); };
        s.endLoop = [] { QCoreApplication::quit(); };
        return s;
    }

    Startup::Services startupSteps() {
        Startup::Services s;
        s.checkIfDue = [this] { return checkForUpdatesIfDue(desktop.updates); };
        s.prefs = &services.prefs;
        s.library = &services.library;
        s.appState = &shell.appState();
        s.notifications = &shell.notifications();
        s.actions = &shell.actions();
        s.startDictation = [this] { dictation.start(); };
        s.startMeetingDetector = [this] { recordings.detector.start(); };
        s.recoverInterrupted = [this] { return recordings.recorder.recoverInterrupted(); };
        s.enqueue = [this](const QUuid& id) { recordings.processor.enqueue(id); };
        return s;
    }

    void handle(const LaunchRequest& request) {
        if (request.kind == LaunchRequest::Kind::action && desktop.shortcuts.trigger(request.action))
            return;
        shell.handle(request);
    }

    AppServices services;
    DictationStack dictation;
    ApplicationShell shell;
    DamagedFileNotices damagedFiles;
    Recordings recordings;
    MainWindow window;
    DesktopIntegration desktop;
    Startup startup;
};

} // namespace

int runApplication(int& argc, char** argv) {
    // Help and version need no display: they are answered before Qt looks for one.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto text = informationRequested(launcherManual(), arguments)) {
        std::fputs(qPrintable(*text), stdout);
        return 0;
    }

    preferXWaylandForOwnWindows();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setDesktopFileName(QStringLiteral("talvo"));

    const auto parsed =
        parseLaunchArguments(QApplication::arguments().mid(1), QDir::currentPath(), launchActionNames());
    if (const auto* text = std::get_if<LaunchText>(&parsed)) {
        std::fputs(qPrintable(text->text), stdout);
        return 0;
    }
    if (const auto* error = std::get_if<LaunchError>(&parsed)) {
        reportLaunchError(*error, QDBusConnection::sessionBus());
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

    // Start, run until the quit path ends the loop, and take everything down in the reverse order.
    // Copies of handed-over audio that a run which was killed could not remove.
    IntentFolder::removeStale(QDir::tempPath());
    prepareStartup();
    // Before the first Quick window, the main window's or the mini recorder's.
    chooseQuickRenderer();
    QApplication::setWindowIcon(talvoIcon());
    Program program(instance, claim);
    program.start(request);
    return QApplication::exec();
}

} // namespace talvo
