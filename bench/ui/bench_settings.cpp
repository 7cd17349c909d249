// The settings window: the time from making the window to the first frame of each tab, and the time
// from a keystroke in the language filter to the updated list (the list alone, and to the next frame
// of the open window), over 120 locales. Run it on the test X server (scripts/test-env) with
// the software renderer, which it selects unless QT_QUICK_BACKEND says otherwise.

#include "bench/ui/FirstFrame.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/SettingsRig.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace talvo;

namespace {

// Made on first use and ended before the application object, whose pixmaps and fonts it holds.
std::unique_ptr<SettingsRig> theRig;

SettingsRig& rig() {
    if (!theRig) {
        theRig = std::make_unique<SettingsRig>();
        QStringList all;
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            if (locale.language() != QLocale::C && locale.territory() != QLocale::AnyTerritory)
                all << locale.name();
        }
        all.removeDuplicates();
        // As many as a system recogniser offers: about a hundred.
        all = all.mid(0, 120);
        theRig->supportedLanguages = all;
        theRig->rebuild();
    }
    return *theRig;
}

void BM_TabToFirstFrame(benchmark::State& state) {
    SettingsRig& r = rig();
    const int tab = int(state.range(0));
    state.SetLabel(r.model->tab(tab)->title().toStdString());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<SettingsWindow>(*r.shell.engine, *r.model);
        window->openTab(tab);
        if (!window->window() || !waitForFirstFrame(*window->window())) {
            state.SkipWithError("the window showed no frame");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        window.reset();
        bench::runEventLoopFor(50);
    }
}
BENCHMARK(BM_TabToFirstFrame)->DenseRange(0, SettingsModel::tabCount - 1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(5);

const QStringList typed{QStringLiteral("f"), QStringLiteral("fr"), QStringLiteral("fre"), QStringLiteral("fren"),
                        QStringLiteral("frenc"), QStringLiteral("french"), QString()};

// The list of toggles brought up to date after each keystroke, without drawing.
void BM_FilterKeystroke(benchmark::State& state) {
    LanguageSettings& languages = *rig().model->languages();
    state.counters["languages"] = double(rig().supportedLanguages.size());
    qsizetype i = 0;
    for (auto _ : state)
        languages.setFilter(typed[i++ % typed.size()]);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMicrosecond);

// From the keystroke to the next frame of the open window on the Languages tab.
void BM_FilterKeystrokeToFrame(benchmark::State& state) {
    SettingsRig& r = rig();
    r.window->openTab(SettingsModel::languagesTab);
    QQuickWindow* window = r.window->window();
    if (!window || !waitForFirstFrame(*window)) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    LanguageSettings& languages = *r.model->languages();
    qsizetype i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        languages.setFilter(typed[i++ % typed.size()]);
        if (!bench::nextFrame(*window)) {
            state.SkipWithError("no frame followed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    languages.setFilter({});
}
BENCHMARK(BM_FilterKeystrokeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(14);

} // namespace

int main(int argc, char** argv) {
    return bench::runWindowBenchmarks(argc, argv, [] { theRig.reset(); });
}
