#pragma once

// The main window's first frame as the window benchmarks time it: from making a window to its first
// frame on screen, one new window per iteration.

#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>
#include <functional>
#include <memory>

namespace talvo::bench {

/// Runs an event loop for `ms`, as the application waits: it sleeps between events.
inline void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Waits for the next frame on screen after a change, in an event loop as the application waits
/// (processEvents() with a time never sleeps, and its polling would be counted as CPU); false when none
/// came within 5 s.
inline bool nextFrame(QQuickWindow& window) {
    QEventLoop loop;
    bool swapped = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    return swapped;
}

/// The process's CPU time so far, in seconds.
inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

/// What a shown window cost over a stretch of time: the process's CPU time per second of wall time, in
/// percent of one core, and the frames it drew per second.
struct WindowCost {
    double cpuPercent = 0;
    double framesPerSecond = 0;
};

/// Runs the event loop for `ms` with `window` shown and measures what it cost.
inline WindowCost measureWindowCost(QQuickWindow& window, int ms) {
    int frames = 0;
    // Frames are reported by queued calls; those still queued are dropped with their receiver.
    QObject receiver;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &receiver, [&frames] { ++frames; });
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoopFor(ms);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    return {100.0 * (processCpuSeconds() - cpuBefore) / seconds, double(frames) / seconds};
}

/// Lets `window` run for `ms` after a second to settle, and reports what it cost as the state's counters
/// (see `WindowCost`).
inline void reportCpuWhileShown(benchmark::State& state, QQuickWindow& window, int ms = 3000) {
    runEventLoopFor(1000);
    const WindowCost cost = measureWindowCost(window, ms);
    state.counters["cpuPercentOfOneCore"] = cost.cpuPercent;
    state.counters["framesPerSecond"] = cost.framesPerSecond;
}

/// Times each iteration's new window of `rig` until its first frame; `prepare` sets the window up (a
/// page, say) before it is shown. The closed window's clean-up runs outside the timed part.
/// `prepare` runs on each window before it is shown; `shown`, when given, checks the first frame holds
/// what it should.
inline void timeFirstFrames(benchmark::State& state, ShellRig& rig,
                            const std::function<void(ShellWindow&)>& prepare = {},
                            const std::function<bool(QQuickWindow&)>& shown = {}) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<ShellWindow>(*rig.engine, *rig.shell);
        if (prepare)
            prepare(*window);
        window->showMainWindow();
        if (!window->window() || !waitForFirstFrame(*window->window())) {
            state.SkipWithError("the window showed no frame");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (shown && !shown(*window->window())) {
            state.SkipWithError("the first frame lacked what it should show");
            return;
        }
        window.reset();
        runEventLoopFor(50);
    }
}

/// The value below which a share `p` (0 to 1) of `values` lies.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

/// Scrolls the flickable `list` from its top to its end, `step` points a frame, and returns each frame's
/// time in milliseconds, from the move to its frame on screen; none when a frame did not come.
inline std::optional<std::vector<double>> scrollFrames(QQuickWindow& window, QQuickItem& list, double step) {
    list.setProperty("contentY", list.property("originY").toDouble());
    nextFrame(window);
    std::vector<double> frames;
    for (;;) {
        const double y = list.property("contentY").toDouble();
        const double end =
            list.property("originY").toDouble() + list.property("contentHeight").toDouble() - list.height();
        if (y >= end - 1)
            return frames;
        QElapsedTimer timer;
        timer.start();
        list.setProperty("contentY", std::min(end, y + step));
        if (!nextFrame(window))
            return std::nullopt;
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
}

/// The frames' count and their median, 99th percentile and longest time as the state's counters.
inline void reportFrames(benchmark::State& state, const std::vector<double>& frames) {
    state.counters["frames"] = double(frames.size());
    state.counters["p50ms"] = percentile(frames, 0.5);
    state.counters["p99ms"] = percentile(frames, 0.99);
    state.counters["maxms"] = percentile(frames, 1.0);
}

/// Times `change` to the next frame in every iteration, after `reset` (not timed) put the window back and
/// let it settle; fails when a frame does not come.
inline void benchmarkChangeToFrame(benchmark::State& state, QQuickWindow& window, const std::function<void()>& reset,
                                   const std::function<void()>& change) {
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        nextFrame(window);
        runEventLoopFor(200);
        state.ResumeTiming();
        change();
        if (!nextFrame(window)) {
            state.SkipWithError("no frame after the change");
            return;
        }
    }
}

/// The scrolling benchmark of one list: `list` (none: the benchmark fails with `missing`) scrolled from top
/// to end, `step` points a frame, in every iteration; the last run's frames are reported.
inline void benchmarkScrolling(benchmark::State& state, QQuickWindow* window, QQuickItem* list, double step,
                               const char* missing) {
    if (!window || !list) {
        state.SkipWithError(missing);
        return;
    }
    std::vector<double> frames;
    for (auto _ : state) {
        const auto scrolled = scrollFrames(*window, *list, step);
        if (!scrolled) {
            state.SkipWithError("no frame");
            return;
        }
        frames = *scrolled;
    }
    reportFrames(state, frames);
}

/// The window benchmarks' main(): the software renderer unless the caller chose one, a GUI application,
/// the benchmarks, then `cleanup` (the rig's windows go before the application does).
inline int runWindowBenchmarks(int argc, char** argv, const std::function<void()>& cleanup = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (cleanup)
        cleanup();
    return 0;
}

} // namespace talvo::bench
