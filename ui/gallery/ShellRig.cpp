#include "ui/gallery/ShellRig.h"

#include "dictation/Permissions.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "recordings/Recorder.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Toast.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"

#include <QCoroTask>
#include <QDir>

namespace talvo {

ShellRig::ShellRig(FixtureSize size) : clock(QDateTime(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc())) {
    const QString base = dir.path() + QStringLiteral("/Talvo");
    fixture::write(base, size, clock.now());
    library = std::make_unique<Library>(
        base, [](const QString& path) { return QDir(path).removeRecursively(); }, [] {}, clock);
    probe.microphone = PermissionProbe::Status::authorized;
    probe.accessibility = true;
    permissions = std::make_unique<Permissions>(probe, std::function<void()>());
    appState = std::make_unique<AppState>(*library);

    Recorder::Services services;
    services.library = library.get();
    services.permissions = permissions.get();
    services.appState = appState.get();
    services.soundServer = sound;
    services.clock = &clock;
    services.timers = &timers;
    services.scheduleWidgetRefresh = [] {};
    recorder = std::make_unique<Recorder>(std::move(services));

    toast = std::make_unique<Toast>(timers);
    // No desktop's applications: every icon is the fallback, the same on every machine.
    icons = std::make_unique<AppIcons>(QStringList{dir.path() + QStringLiteral("/applications")});
    kit = std::make_unique<Kit>(*toast, pasteboard, *icons);

    ShellModel::Services shellServices;
    shellServices.appState = appState.get();
    shellServices.library = library.get();
    shellServices.recorder = recorder.get();
    shellServices.permissions = permissions.get();
    shellServices.openSettings = [this] { ++settingsOpened; };
    shell = std::make_unique<ShellModel>(std::move(shellServices));

    engine = std::make_unique<QQmlEngine>();
    attachQml(*engine, *kit);
    window = std::make_unique<ShellWindow>(*engine, *shell);
    appState->setWindowHost(window.get());
}

ShellRig::~ShellRig() {
    appState->setWindowHost(nullptr);
    window.reset();
    engine.reset();
    if (recorder->isRecording())
        stopRecording();
}

void ShellRig::setPermissions(bool microphone, bool accessibility) {
    probe.microphone = microphone ? PermissionProbe::Status::authorized : PermissionProbe::Status::denied;
    probe.accessibility = accessibility;
    permissions->refreshPermissions();
}

void ShellRig::startRecording(RecordingKind kind, const QList<float>& levels, double seconds) {
    QCoro::waitFor(recorder->start(kind, std::nullopt));
    if (!recorder->activeID())
        return;
    for (float level : levels)
        recorder->pushLevel(*recorder->activeID(), level);
    clock.setNow(clock.now().addMSecs(qint64(seconds * 1000)));
    // The recorder's clock reads the wall clock on its next tick.
    timers.advance(std::chrono::milliseconds(Recorder::clockIntervalMs));
}

void ShellRig::stopRecording() { QCoro::waitFor(recorder->stop()); }

} // namespace talvo
