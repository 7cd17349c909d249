// Large imports through the recorder, as the user starts them: a 1 GB link download from a loopback
// server and a 1 GB local file. For each: throughput, how far peak resident memory rises above its
// level before the import (the data must stream, not collect), and the main thread's longest stall
// meanwhile (a 1 ms timer on the main thread measures the longest gap between its ticks). The same timer
// on an idle main loop gives the floor the machine sets: on a loaded machine a thread that wakes may wait
// for a core, and no import can stall less than that.
//
// The download's server runs in a child process (loopback_hub), so the memory measured is the importer's
// alone: in this process the server's send backlog, its pattern block and its thread's malloc arena would
// count too. A server-only figure measured apart and subtracted would not be exact, since the peaks of
// threads that run together do not simply add.

#include "bench/ProcessMemory.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeHub.h"
#include "fakes/FakePermissionProbe.h"

#include "model/MonotonicClock.h"
#include "model/Permissions.h"
#include "model/AppState.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "recordings/LinkFetcher.h"
#include "recordings/Recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace talvo;
using talvo::bench::resetPeak;
using talvo::bench::statusKb;
using talvo::testing::FakeHub;

namespace {

constexpr qint64 size = qint64(1) << 30;

struct Rig {
    QTemporaryDir dir;
    Library library{dir.path() + QStringLiteral("/Talvo"), [](const QString& p) { return QDir(p).removeRecursively(); },
                    [] {}, Clock::system()};
    FakePermissionProbe probe;
    std::unique_ptr<Permissions> permissions;
    AppState appState{library};
    FakeAlerts alerts;
    std::unique_ptr<Recorder> recorder;

    Rig() {
        permissions = std::make_unique<Permissions>(probe, std::function<void()>());
        Recorder::Services services;
        services.library = &library;
        services.permissions = permissions.get();
        services.appState = &appState;
        services.alerts = &alerts;
        services.clock = &Clock::system();
        services.timers = &MonotonicClock::system();
        LinkFetcher::Settings links;
        links.defaultsFile = dir.filePath(QStringLiteral("Talvo.json"));
        links.clock = &Clock::system();
        links.youtube.toolPath = dir.filePath(QStringLiteral("bin/yt-dlp"));
        links.youtube.releaseBase = QUrl(QStringLiteral("http://127.0.0.1:1"));
        links.podcastLookup = QUrl(QStringLiteral("http://127.0.0.1:1"));
        services.links = std::make_unique<LinkFetcher>(std::move(links));
        recorder = std::make_unique<Recorder>(std::move(services));
    }
};

struct Measured {
    double seconds = 0;
    qint64 peakRiseKb = 0;
    double longestStallMs = 0;
    bool queued = false;
};

// Starts the import, runs the main loop until the recorder queues the recording or `failed` says the
// import ended otherwise, and measures it.
template <typename Start, typename Failed> Measured measure(Rig& rig, Start start, Failed failed) {
    Measured measured;
    QEventLoop loop;
    QObject::connect(rig.recorder.get(), &Recorder::readyForProcessing, &loop, [&] {
        measured.queued = true;
        loop.quit();
    });
    QObject::connect(&rig.library, &Library::recordingsChanged, &loop, [&] {
        if (failed())
            loop.quit();
    });
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        measured.longestStallMs = std::max(measured.longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });

    const qint64 before = statusKb("VmRSS");
    resetPeak();
    const auto began = std::chrono::steady_clock::now();
    sinceTick.start();
    ticks.start();
    start();
    if (!measured.queued)
        loop.exec();
    ticks.stop();
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    measured.peakRiseKb = statusKb("VmHWM") - before;
    return measured;
}

void report(benchmark::State& state, const QList<Measured>& runs) {
    double seconds = 0;
    qint64 rise = 0;
    double stall = 0;
    for (const Measured& m : runs) {
        seconds += m.seconds;
        rise = std::max(rise, m.peakRiseKb);
        stall = std::max(stall, m.longestStallMs);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MB/s"] = double(size) * double(runs.size()) / seconds / 1e6;
    state.counters["peak_rss_rise_MB"] = double(rise) / 1024.0;
    state.counters["main_longest_stall_ms"] = stall;
}

void BM_LinkDownload(benchmark::State& state) {
    QProcess hub;
    hub.start(QStringLiteral(TALVO_LOOPBACK_HUB),
              {QStringLiteral("/episode.mp3"), QString::number(size), QStringLiteral("audio/mpeg")});
    if (!hub.waitForStarted() || !hub.waitForReadyRead(10000)) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    const QString link = QString::fromUtf8(hub.readLine().trimmed()) + QStringLiteral("/episode.mp3");
    QList<Measured> runs;
    for (auto _ : state) {
        Rig rig;
        const Measured m = measure(rig, [&] { rig.recorder->importLink(link); }, [&] {
            return !rig.library.recordings().isEmpty() &&
                   rig.library.recordings().first().status == Recording::Status::failed;
        });
        const Recording r = rig.library.recordings().value(0);
        if (!m.queued || QFileInfo(rig.library.recordingsURL() + u'/' + uuidText(r.id) + QStringLiteral("/source.mp3")).size() != size) {
            state.SkipWithError(qPrintable(QStringLiteral("download failed: ") + r.errorMessage.value_or(QString())));
            return;
        }
        state.SetIterationTime(m.seconds);
        runs << m;
    }
    report(state, runs);
    hub.closeWriteChannel();
    hub.waitForFinished(5000);
}
BENCHMARK(BM_LinkDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ImportFile(benchmark::State& state) {
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("long meeting.m4a"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the source file");
            return;
        }
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = FakeHub::patternByte(i);
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block);
    }
    QList<Measured> runs;
    for (auto _ : state) {
        Rig rig;
        const Measured m = measure(rig, [&] { rig.recorder->importFile({QUrl::fromLocalFile(path)}); }, [&] {
            return !rig.library.recordings().isEmpty() &&
                   rig.library.recordings().first().status == Recording::Status::failed;
        });
        const Recording r = rig.library.recordings().value(0);
        if (!m.queued || QFileInfo(rig.library.recordingsURL() + u'/' + uuidText(r.id) + QStringLiteral("/source.m4a")).size() != size) {
            state.SkipWithError(qPrintable(QStringLiteral("copy failed: ") + r.errorMessage.value_or(QString())));
            return;
        }
        state.SetIterationTime(m.seconds);
        runs << m;
    }
    report(state, runs);
}
BENCHMARK(BM_ImportFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleMainLoop(benchmark::State& state) {
    double stall = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        sinceTick.start();
        ticks.start();
        loop.exec();
    }
    state.counters["main_longest_stall_ms"] = stall;
}
BENCHMARK(BM_IdleMainLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
