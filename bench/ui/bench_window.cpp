// The main window over a library of 10,000 dictations and 1,000 recordings: the time from making the
// window to its first frame, also with the first-run sheet open over it, and the memory the shown
// window adds to the process. Run it on the test
// X server (scripts/test-env) with the software renderer, which it selects unless QT_QUICK_BACKEND says
// otherwise.

#include "bench/ProcessMemory.h"
#include "bench/ui/FirstFrame.h"
#include "model/AppState.h"
#include "ui/gallery/OnboardingRig.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/shell/ShellWindow.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

using namespace talvo;

namespace {

ShellRig& rig() {
    static ShellRig instance(fixture::large);
    return instance;
}

double residentMegabytes() {
    return double(bench::statusKb("VmRSS")) / 1024.0;
}

// One run, before any other window was made: the process with the library loaded and the engine made,
// then with the window shown.
void BM_ShownWindowMemory(benchmark::State& state) {
    ShellRig& r = rig();
    for (auto _ : state) {
        const double before = residentMegabytes();
        ShellWindow window(*r.engine, *r.shell);
        window.showMainWindow();
        if (!window.window() || !waitForFirstFrame(*window.window())) {
            state.SkipWithError("the window showed no frame");
            return;
        }
        const double after = residentMegabytes();
        state.counters["withoutWindowMB"] = before;
        state.counters["withWindowMB"] = after;
        state.counters["windowMB"] = after - before;
    }
}
BENCHMARK(BM_ShownWindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);


void BM_WindowToFirstFrame(benchmark::State& state) {
    bench::timeFirstFrames(state, rig());
}
BENCHMARK(BM_WindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The first start: the first-run sheet opens with the window, its view made in the same first frame.
void BM_WindowWithOnboardingToFirstFrame(benchmark::State& state) {
    static OnboardingRig sheetRig(fixture::large);
    bench::timeFirstFrames(
        state, sheetRig.shell,
        [](ShellWindow& window) {
            window.setOnboarding(onboarding::viewUrl(), sheetRig.model.get());
            sheetRig.shell.appState->setShowOnboarding(true);
        },
        [](QQuickWindow& window) { return findItem(window.contentItem(), QStringLiteral("onboardingView")) != nullptr; });
}
BENCHMARK(BM_WindowWithOnboardingToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return talvo::bench::runWindowBenchmarks(argc, argv);
}
