// The history page over a library of 10,000 dictations: the frame time while the list scrolls from top
// to bottom at a steady speed, a keystroke in the search field until the updated list is on screen,
// opening the page with a dictation 9,000 rows down focused until that row shows, and the memory the
// page adds. Run it on the test X server (scripts/test-env) with the software renderer, which it selects
// unless QT_QUICK_BACKEND says otherwise.

#include "bench/ProcessMemory.h"
#include "bench/ui/FirstFrame.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/history/HistoryModel.h"
#include "ui/shell/ShellWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace talvo;

namespace {

std::unique_ptr<ShellRig> theRig;

ShellRig& rig() {
    if (!theRig)
        theRig = std::make_unique<ShellRig>(fixture::large);
    return *theRig;
}

double residentMegabytes() { return double(bench::statusKb("VmRSS")) / 1024.0; }

using bench::nextFrame;

QQuickWindow* historyWindow() {
    ShellRig& r = rig();
    r.appState->setSidebar(SidebarItem::history);
    r.window->showMainWindow();
    QQuickWindow* window = r.window->window();
    if (!window || !waitForFirstFrame(*window))
        return nullptr;
    nextFrame(*window);
    return window;
}

QQuickItem* historyList(QQuickWindow& window) { return window.findChild<QQuickItem*>(QStringLiteral("historyList")); }

using bench::percentile;

// First: the process with the library and the overview shown, then with the history page instead.
void BM_PageMemory(benchmark::State& state) {
    ShellRig& r = rig();
    r.appState->setSidebar(SidebarItem::overview);
    r.window->showMainWindow();
    if (!r.window->window() || !waitForFirstFrame(*r.window->window())) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    nextFrame(*r.window->window());
    for (auto _ : state) {
        const double before = residentMegabytes();
        if (!historyWindow()) {
            state.SkipWithError("the window showed no frame");
            return;
        }
        // The leaving page fades out before it is dropped.
        QEventLoop loop;
        QTimer::singleShot(400, &loop, &QEventLoop::quit);
        loop.exec();
        const double after = residentMegabytes();
        state.counters["processMB"] = after;
        state.counters["pageMB"] = after - before;
    }
}
BENCHMARK(BM_PageMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the top to the bottom at 240 points a frame (14,400 points a second at 60 frames a second), each
// frame timed from the move to its frame on screen.
void BM_ScrollFrames(benchmark::State& state) {
    QQuickWindow* window = historyWindow();
    QQuickItem* list = window ? historyList(*window) : nullptr;
    bench::benchmarkScrolling(state, window, list, 240, "no history list");
}
BENCHMARK(BM_ScrollFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// Typing "agreed" letter by letter and deleting it again: each keystroke until its frame.
void BM_SearchKeystroke(benchmark::State& state) {
    QQuickWindow* window = historyWindow();
    QQuickItem* search = window ? window->findChild<QQuickItem*>(QStringLiteral("historySearch")) : nullptr;
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    const QString word = QStringLiteral("agreed");
    std::vector<double> strokes;
    std::vector<std::vector<double>> byStroke(size_t(2 * word.size()));
    for (auto _ : state) {
        QList<QString> texts;
        for (int i = 1; i <= word.size(); ++i)
            texts << word.left(i);
        for (int i = word.size() - 1; i >= 0; --i)
            texts << word.left(i);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            search->setProperty("text", texts[i]);
            nextFrame(*window);
            strokes.push_back(double(timer.nsecsElapsed()) / 1e6);
            byStroke[size_t(i)].push_back(strokes.back());
        }
    }
    state.counters["p50ms"] = percentile(strokes, 0.5);
    state.counters["maxms"] = percentile(strokes, 1.0);
    state.counters["resets"] = rig().history->resets();
    state.counters["replacements"] = rig().history->replacements();
    // Each keystroke's median, named by the text it leaves: "ag" typed, "ag-" deleted back to "ag".
    for (qsizetype i = 0; i < qsizetype(byStroke.size()); ++i) {
        const bool typing = i < word.size();
        const QString text = typing ? word.left(i + 1) : word.left(2 * word.size() - 1 - i) + u'-';
        state.counters["ms_" + (text == u"-" ? u"empty"_qs : text).toStdString()] = percentile(byStroke[size_t(i)], 0.5);
    }
}
BENCHMARK(BM_SearchKeystroke)->Iterations(3)->Unit(benchmark::kMillisecond);

// From the overview's hand-over (focus, then the section) until a frame shows the row 9,000 down.
void BM_OpenFocusedRow(benchmark::State& state) {
    ShellRig& r = rig();
    for (auto _ : state) {
        r.appState->setSidebar(SidebarItem::overview);
        if (!r.window->window() || !nextFrame(*r.window->window())) {
            state.SkipWithError("no frame");
            return;
        }
        QQuickWindow* window = r.window->window();
        QElapsedTimer timer;
        timer.start();
        r.appState->setFocusedDictation(r.library->dictations().at(9000).id);
        r.appState->setSidebar(SidebarItem::history);
        bool shown = false;
        while (!shown && timer.elapsed() < 10000) {
            nextFrame(*window);
            QQuickItem* list = historyList(*window);
            QQuickItem* item = nullptr;
            if (list)
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, 9000));
            if (item) {
                const double top = item->y() - list->property("contentY").toDouble();
                shown = top + item->height() > 0 && top < list->height();
            }
        }
        if (!shown) {
            state.SkipWithError("the focused row never showed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OpenFocusedRow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return talvo::bench::runWindowBenchmarks(argc, argv, [] { theRig.reset(); });
}
