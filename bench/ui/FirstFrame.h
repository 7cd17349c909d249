#pragma once

// The main window's first frame as the window benchmarks time it: from making a window to its first
// frame on screen, one new window per iteration.

#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace talvo::bench {

/// Runs an event loop for `ms`, as the application waits: it sleeps between events.
inline void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Waits in an event loop, as the application does (processEvents() with a time never sleeps, and its
/// polling would be counted as the window's CPU), for the next frame of `window`, which it asks for;
/// false when none came within 5 s.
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

/// The main() of the window benchmarks: the software renderer unless QT_QUICK_BACKEND names another,
/// and `atExit` run before the application object goes (a rig holds its pixmaps and fonts).
inline int runWindowBenchmarks(int argc, char** argv, const std::function<void()>& atExit = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atExit)
        atExit();
    return 0;
}

/// Times each iteration's new window of `rig` until its first frame; `prepare` sets the window up (a
/// page, say) before it is shown. The closed window's clean-up runs outside the timed part.
inline void timeFirstFrames(benchmark::State& state, ShellRig& rig,
                            const std::function<void(ShellWindow&)>& prepare = {}) {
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
        window.reset();
        runEventLoopFor(50);
    }
}

} // namespace talvo::bench
