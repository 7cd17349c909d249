// The overview page over a library of 10,000 dictations and 1,000 recordings: what a new dictation costs
// the page (the statistics and cards recomputed, then the next frame), and the CPU time the idle waves
// take while the window is shown and nothing else happens. Run it on the test X server
// (scripts/test-env) with the software renderer, which it selects unless QT_QUICK_BACKEND says otherwise.

#include "model/Library.h"
#include "model/AppState.h"
#include "bench/ui/FirstFrame.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/overview/OverviewModel.h"
#include "ui/overview/OverviewPage.h"
#include "ui/shell/ShellWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace talvo;

namespace {

// Made on first use and ended before the application object, whose pixmaps and fonts it holds.
std::unique_ptr<ShellRig> theRig;

ShellRig& rig() {
    if (!theRig)
        theRig = std::make_unique<ShellRig>(fixture::large);
    return *theRig;
}

QQuickWindow* shownWindow() {
    ShellRig& r = rig();
    r.window->showMainWindow();
    QQuickWindow* window = r.window->window();
    if (!window || !waitForFirstFrame(*window))
        return nullptr;
    return window;
}

using bench::nextFrame;

// A main window showing the overview over the large library, from its making to its first frame. The
// first run also compiles the page's components; later runs find them made.
void BM_OverviewFirstFrame(benchmark::State& state) {
    ShellRig& r = rig();
    bench::timeFirstFrames(state, r, [&r](ShellWindow& window) {
        window.setPage(rawValue(SidebarItem::overview), overview::pageUrl(), r.overview.get());
    });
}
BENCHMARK(BM_OverviewFirstFrame)->Name("BM_OverviewFirstFrame/cold")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OverviewFirstFrame)->Name("BM_OverviewFirstFrame/warm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A dictation arrives while the overview shows 10,000: everything the page does about it (every
// observer of the dictation list: statistics, history card, rail) and the frame that shows it. The
// library's own file write is not the page's and is left out of the time.
void BM_DictationAddedToFrame(benchmark::State& state) {
    QQuickWindow* window = shownWindow();
    if (!window) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    ShellRig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        Dictation d;
        d.id = QUuid::createUuid();
        d.date = r.clock.now();
        d.text = QStringLiteral("A new dictation with a handful of words in it.");
        d.rawText = d.text;
        QSignalBlocker quiet(r.library.get());
        r.library->addDictation(d);
        quiet.unblock();
        nextFrame(*window);
        state.ResumeTiming();

        emit r.library->dictationsChanged();
        if (!nextFrame(*window)) {
            state.SkipWithError("no frame after the change");
            return;
        }
    }
}
BENCHMARK(BM_DictationAddedToFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The overview shown and idle for 3 s: the process's CPU time per second of wall time, in percent of
// one core. The waves of the hero and the talk card are the only things that move.
void BM_IdleWaveCpu(benchmark::State& state) {
    QQuickWindow* window = shownWindow();
    if (!window) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    for (auto _ : state)
        bench::reportCpuWhileShown(state, *window);
}
BENCHMARK(BM_IdleWaveCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return talvo::bench::runWindowBenchmarks(argc, argv, [] { theRig.reset(); });
}
