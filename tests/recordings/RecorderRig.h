#pragma once

// A recorder over a library on a temporary folder, a faked sound server and permissions, a pinned wall
// clock and a manual clock for its waits; it counts what it shows and asks for.

#include "fakes/FakeAlerts.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/FakeSoundServer.h"
#include "fakes/ManualMonotonicClock.h"
#include "model/LibraryFixture.h"

#include "model/Permissions.h"
#include "model/AppState.h"
#include "recordings/LinkFetcher.h"
#include "recordings/MiniRecorderPanel.h"
#include "recordings/Recorder.h"

#include <QCoroTask>
#include <QList>

#include <algorithm>
#include <chrono>
#include <functional>

namespace talvo::test {

class CountingPanel : public MiniRecorderPanel {
public:
    int shows = 0;
    int hides = 0;
    void showPanel() override { ++shows; }
    void hidePanel() override { ++hides; }
};

struct RecorderRig {
    LibraryFixture lib;
    std::unique_ptr<Library> library;
    FakePermissionProbe probe;
    std::unique_ptr<Permissions> permissions;
    std::unique_ptr<AppState> appState;
    FakeAlerts alerts;
    CountingPanel panel;
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    ManualMonotonicClock timers;
    int refreshes = 0;
    std::unique_ptr<Recorder> recorder;

    /// `prepare` sees the library folder before the library loads it. `sound` replaces the fake server
    /// and `clock` and `timers` the manual clocks (the real ones, for a real sound server).
    explicit RecorderRig(const std::function<void(LibraryFixture&)>& prepare = {},
                         std::shared_ptr<SoundServer> sound = {}, const Clock* clock = nullptr,
                         MonotonicClock* recorderTimers = nullptr) {
        if (prepare)
            prepare(lib);
        library = lib.open();
        appState = std::make_unique<AppState>(*library);
        probe.microphone = PermissionProbe::Status::authorized;
        permissions = std::make_unique<Permissions>(probe, std::function<void()>());
        Recorder::Services services;
        services.library = library.get();
        services.permissions = permissions.get();
        services.appState = appState.get();
        services.alerts = &alerts;
        services.soundServer = sound ? std::move(sound) : server;
        services.clock = clock ? clock : &lib.clock;
        services.timers = recorderTimers ? recorderTimers : &timers;
        services.scheduleWidgetRefresh = [this] { ++refreshes; };
        // Link imports reach only this computer: the tools' and directory's addresses are closed ports.
        LinkFetcher::Settings links;
        links.defaultsFile = lib.dir.filePath(QStringLiteral("Talvo.json"));
        links.clock = &lib.clock;
        links.youtube.toolPath = lib.dir.filePath(QStringLiteral("bin/yt-dlp"));
        links.youtube.releaseBase = QUrl(QStringLiteral("http://127.0.0.1:1"));
        links.podcastLookup = QUrl(QStringLiteral("http://127.0.0.1:1"));
        links.download.stallTimeout = std::chrono::seconds(20);
        services.links = std::make_unique<LinkFetcher>(std::move(links));
        recorder = std::make_unique<Recorder>(std::move(services));
        recorder->setMiniRecorder(&panel);
    }

    /// Runs a request to its end (a meeting's start waits for system audio on a worker thread).
    static void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    void start(RecordingKind kind, std::optional<QString> appName = std::nullopt) {
        await(recorder->start(kind, std::move(appName)));
    }
    void stop() { await(recorder->stop()); }

    /// Moves the wall clock and the manual clock on together, in steps of at most 50 ms, so that what
    /// wakes up on the way reads the wall clock of its moment.
    void advance(std::chrono::milliseconds by) {
        while (by.count() > 0) {
            const auto step = std::min(by, std::chrono::milliseconds(50));
            lib.clock.setNow(lib.clock.now().addMSecs(step.count()));
            timers.advance(step);
            by -= step;
        }
    }

    QString folderOf(const QUuid& id) const { return library->recordingsURL() + u'/' + uuidText(id); }
};

} // namespace talvo::test
