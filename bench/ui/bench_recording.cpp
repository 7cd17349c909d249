// The page of one recording over a ready meeting of 3,000 segments (a two-hour meeting): a selection
// until the first frame that shows its page, a keystroke in its title until the file is on disk (and the
// main thread's share of that), and the frame time while its transcript scrolls from top to bottom. Run
// it on the test X server (scripts/test-env) with the software renderer, which it selects unless
// QT_QUICK_BACKEND says otherwise.

#include "bench/ui/FirstFrame.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "ui/gallery/FixtureLibrary.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/recordings/RecordingPaperModel.h"
#include "ui/recordings/TranscriptModel.h"
#include "ui/shell/ShellWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace talvo;

namespace {

constexpr int segments = 3000;

std::unique_ptr<ShellRig> theRig;
QUuid longMeeting;
QUuid shortMeeting;

ShellRig& rig() {
    if (theRig)
        return *theRig;
    theRig = std::make_unique<ShellRig>(fixture::empty);
    const QDateTime now = theRig->clock.now();
    Recording big = fixture::meeting(segments, now.addSecs(-7200), 3);
    Recording small = fixture::meeting(12, now.addDays(-1), 5);
    theRig->library->upsertRecording(big);
    theRig->library->upsertRecording(small);
    theRig->library->flush();
    longMeeting = big.id;
    shortMeeting = small.id;
    return *theRig;
}

QQuickWindow* meetingsWindow(const QUuid& selected) {
    ShellRig& r = rig();
    r.appState->setSidebar(SidebarItem::meetings);
    r.appState->setSelectedRecording(selected);
    r.window->showMainWindow();
    QQuickWindow* window = r.window->window();
    if (!window || !waitForFirstFrame(*window))
        return nullptr;
    bench::nextFrame(*window);
    return window;
}

using bench::percentile;

// From a short meeting's page to the long one's: the page reads the meeting, fills its transcript model
// and builds the rows in view, until the first frame that shows them.
void BM_SelectLongMeetingToFirstFrame(benchmark::State& state) {
    QQuickWindow* window = meetingsWindow(shortMeeting);
    if (!window) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    ShellRig& r = rig();
    bench::benchmarkChangeToFrame(
        state, *window, [&r] { r.appState->setSelectedRecording(shortMeeting); },
        [&r] { r.appState->setSelectedRecording(longMeeting); });
    state.counters["segments"] = double(r.recordings->page(RecordingKind::meeting).paper()->transcript()->rowCount());
}
BENCHMARK(BM_SelectLongMeetingToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// A keystroke in the long meeting's title: `mainThreadMs` is what the keystroke costs the main thread
// (the rename, the list's and the page's updates), the iteration's time until recording.json is written
// by the library's writer thread.
void BM_TitleKeystrokeToSavedFile(benchmark::State& state) {
    QQuickWindow* window = meetingsWindow(longMeeting);
    QQuickItem* title = window ? findItem(window->contentItem(), u"titleField"_qs) : nullptr;
    if (!title) {
        state.SkipWithError("no title field");
        return;
    }
    ShellRig& r = rig();
    const QString base = r.library->findRecording(longMeeting)->title;
    std::vector<double> mainThread;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        title->setProperty("text", base + QString(++n % 12 + 1, u'x'));
        mainThread.push_back(double(timer.nsecsElapsed()) / 1e6);
        r.library->written().waitForFinished();
    }
    state.counters["mainThreadMs"] = percentile(mainThread, 0.5);
    state.counters["mainThreadMaxMs"] = percentile(mainThread, 1.0);
    title->setProperty("text", base);
    r.library->flush();
}
BENCHMARK(BM_TitleKeystrokeToSavedFile)->Unit(benchmark::kMillisecond)->Iterations(40);

// The same keystroke until the frame that shows it.
void BM_TitleKeystrokeToFrame(benchmark::State& state) {
    QQuickWindow* window = meetingsWindow(longMeeting);
    QQuickItem* title = window ? findItem(window->contentItem(), u"titleField"_qs) : nullptr;
    if (!title) {
        state.SkipWithError("no title field");
        return;
    }
    const QString base = rig().library->findRecording(longMeeting)->title;
    int n = 0;
    for (auto _ : state) {
        title->setProperty("text", base + QString(++n % 12 + 1, u'x'));
        bench::nextFrame(*window);
    }
    title->setProperty("text", base);
    rig().library->flush();
}
BENCHMARK(BM_TitleKeystrokeToFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

// The long transcript from top to bottom at 240 points a frame, each frame timed from the move to its
// frame on screen.
void BM_TranscriptScrollFrames(benchmark::State& state) {
    QQuickWindow* window = meetingsWindow(longMeeting);
    QQuickItem* list = window ? findItem(window->contentItem(), u"transcriptList"_qs) : nullptr;
    bench::benchmarkScrolling(state, window, list, 240, "no transcript");
}
BENCHMARK(BM_TranscriptScrollFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWindowBenchmarks(argc, argv, [] { theRig.reset(); });
}
