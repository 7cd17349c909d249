#include "ui/gallery/ShellRig.h"

#include "model/Permissions.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "recordings/Recorder.h"
#include "speechmodels/ModelManager.h"
#include "ui/history/ClipPlayer.h"
#include "ui/history/HistoryModel.h"
#include "ui/history/HistoryPage.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Toast.h"
#include "ui/shell/ShellModel.h"
#include "ui/overview/OverviewModel.h"
#include "ui/overview/OverviewPage.h"
#include "ui/shell/ShellWindow.h"
#include "ui/vocabulary/VocabularyModel.h"
#include "ui/vocabulary/VocabularyPage.h"
#include "ui/mini/MiniRecorderWindow.h"
#include "ui/recordings/RecordingPages.h"

#include <QCoroTask>
#include <QDir>

namespace talvo {

ShellRig::ShellRig(FixtureSize size) : clock(QDateTime(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc())) {
    const QString base = dir.path() + QStringLiteral("/Talvo");
    // The files are written before the Library is made on the same folder, and dated from the
    // clock that the recorder and pages use, so the ages shown don't depend on the day of the run.
    fixture::write(base, size, clock.now());
    defaults = std::make_unique<UserDefaults>(dir.path() + QStringLiteral("/Talvo.json"));
    prefs = std::make_unique<Prefs>(*defaults, QStringLiteral("en_US"));
    // Nothing listens on port 9 of the loopback: a download fails at once, nothing leaves the machine.
    models = std::make_unique<ModelManager>(dir.path() + QStringLiteral("/Models"), *prefs,
                                            QUrl(QStringLiteral("http://127.0.0.1:9")));
    // What the library gives to the first function is deleted outright, not moved to the desktop's
    // bin.
    library = std::make_unique<Library>(
        base, [](const QString& path) { return QDir(path).removeRecursively(); }, [] {}, clock);
    probe.microphone = PermissionProbe::Status::authorized;
    probe.accessibility = true;
    permissions = std::make_unique<Permissions>(probe, std::function<void()>());
    appState = std::make_unique<AppState>(*library);
    QObject::connect(appState.get(), &AppState::settingsRequested, [this] { ++settingsOpened; });

    Recorder::Services services;
    services.library = library.get();
    services.permissions = permissions.get();
    services.appState = appState.get();
    services.soundServer = sound;
    services.clock = &clock;
    services.timers = &timers;
    services.scheduleWidgetRefresh = [] {};
    recorder = std::make_unique<Recorder>(std::move(services));

    // Recorder, toast and clip player get the same timers, so advancing them for one moves the
    // others as well.
    toast = std::make_unique<Toast>(timers);
    // No desktop's applications: every icon is the fallback, the same on every machine.
    icons = std::make_unique<AppIcons>(QStringList{dir.path() + QStringLiteral("/applications")});
    kit = std::make_unique<Kit>(*toast, pasteboard, *icons);

    ShellModel::Services shellServices;
    shellServices.appState = appState.get();
    shellServices.library = library.get();
    shellServices.recorder = recorder.get();
    shellServices.permissions = permissions.get();
    shellServices.prefs = prefs.get();
    shell = std::make_unique<ShellModel>(std::move(shellServices));

    OverviewModel::Services overviewServices;
    overviewServices.library = library.get();
    overviewServices.prefs = prefs.get();
    overviewServices.appState = appState.get();
    overviewServices.recorder = recorder.get();
    overviewServices.clock = &clock;
    overviewServices.icons = icons.get();
    overviewServices.models = models.get();
    // Read at each call, so a test can change the name after the rig is made.
    overviewServices.fullName = [this] { return fullName; };
    // The recording pages below add to the same count, so it doesn't tell which page asked.
    overviewServices.chooseFilesToTranscribe = [this] { ++filesChosen; };
    overview = std::make_unique<OverviewModel>(std::move(overviewServices));
    // No spell checker: no word counts as known, the same on every machine.
    vocabulary = std::make_unique<VocabularyModel>(TryItModel::Services{library.get(), prefs.get(), {}, {}});

    player = std::make_unique<ClipPlayer>(sound, timers);
    HistoryModel::Services historyServices;
    historyServices.library = library.get();
    historyServices.prefs = prefs.get();
    historyServices.appState = appState.get();
    historyServices.clock = &clock;
    historyServices.player = player.get();
    historyServices.kit = kit.get();
    historyServices.fileManager = &fileManager;
    history = std::make_unique<HistoryModel>(historyServices);

    engine = std::make_unique<QQmlEngine>();
    // The kit is attached before a window is made on this engine, so that it's there when the
    // pages load.
    attachQml(*engine, *kit);
    window = std::make_unique<ShellWindow>(*engine, *shell);
    window->setPage(rawValue(SidebarItem::overview), talvo::overview::pageUrl(), overview.get());
    window->setPage(rawValue(SidebarItem::history), talvo::history::pageUrl(), history.get());
    window->setPage(rawValue(SidebarItem::vocabulary), talvo::vocabulary::pageUrl(), vocabulary.get());
    RecordingPages::Services pages;
    pages.library = library.get();
    pages.appState = appState.get();
    pages.recorder = recorder.get();
    pages.clock = &clock;
    pages.chooseFilesToTranscribe = [this] { ++filesChosen; };
    recordings = std::make_unique<RecordingPages>(pages);
    recordings->addTo(*window);
    mini = std::make_unique<MiniRecorderWindow>(*engine, *recorder, *prefs, nullptr);
    recorder->setMiniRecorder(mini.get());
    // Comes last, so the window has its pages by the time the app state can ask it for anything.
    appState->setWindowHost(window.get());
}

// Detaches the window first, so that stopping a recording can't reach it through the app state. A
// running recording is stopped while the library and timers still exist. Then the windows go
// before their engine, and the engine before the models its QML reads. History goes before the
// player it points to.
ShellRig::~ShellRig() {
    appState->setWindowHost(nullptr);
    if (recorder->isRecording())
        stopRecording();
    recorder->setMiniRecorder(nullptr);
    mini.reset();
    window.reset();
    engine.reset();
    recordings.reset();
    overview.reset();
    history.reset();
    player.reset();
    vocabulary.reset();
}

// The refresh makes Permissions read the probe again; setting the probe alone would leave the
// earlier answers in place.
void ShellRig::setPermissions(bool microphone, bool accessibility) {
    probe.microphone = microphone ? PermissionProbe::Status::authorized : PermissionProbe::Status::denied;
    probe.accessibility = accessibility;
    permissions->refreshPermissions();
}

void ShellRig::startRecording(RecordingKind kind, const QList<float>& levels, double seconds) {
    // Runs the event loop until the recorder has answered. When no recording came of it, there is
    // no active ID, and neither levels nor time are applied.
    QCoro::waitFor(recorder->start(kind, std::nullopt));
    if (!recorder->activeID())
        return;
    for (float level : levels)
        recorder->pushLevel(*recorder->activeID(), level);
    // The clock jumps the whole length at once and the timers run just one interval. For 90
    // seconds that is 90000 ms on the clock and a single tick, not 90 seconds of ticks. The clock
    // isn't set back, so a second recording starts later than the first. Parts of a millisecond
    // are dropped.
    clock.setNow(clock.now().addMSecs(qint64(seconds * 1000)));
    // The recorder's clock reads the wall clock on its next tick.
    timers.advance(std::chrono::milliseconds(Recorder::clockIntervalMs));
}

// Returns once the recorder's stop has run to its end, with the event loop turning meanwhile.
void ShellRig::stopRecording() { QCoro::waitFor(recorder->stop()); }

} // namespace talvo
