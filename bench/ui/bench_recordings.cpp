// The recordings pages over 1,000 meetings of about 30,000 characters each: a switch to the meetings
// section until its first frame, a keystroke in the search field until the list has changed (and until
// the frame that shows it), and the mini recorder's CPU time while it follows a recording. Run it on the
// test X server (scripts/test-env) with the software renderer, which it selects unless QT_QUICK_BACKEND
// says otherwise.

#include "bench/ui/FirstFrame.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "recordings/Recorder.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/mini/MiniRecorderWindow.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/shell/ShellWindow.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace talvo;

namespace {

constexpr int meetings = 1000;
constexpr int charactersEach = 30000;

std::unique_ptr<ShellRig> theRig;

// 1,000 meetings, each with a transcript of about 30,000 characters in 1,000 segments, dated over the
// last 400 days.
ShellRig& rig() {
    if (theRig)
        return *theRig;
    theRig = std::make_unique<ShellRig>(fixture::empty);
    QRandomGenerator random(11);
    static const QStringList words{u"we"_qs,      u"agreed"_qs, u"to"_qs,     u"ship"_qs,   u"the"_qs,
                                   u"release"_qs, u"next"_qs,   u"week"_qs,   u"after"_qs,  u"testing"_qs,
                                   u"budget"_qs,  u"Maya"_qs,   u"review"_qs, u"design"_qs, u"customer"_qs};
    const QDateTime now = theRig->clock.now();
    for (int i = 0; i < meetings; ++i) {
        Recording r;
        r.id = QUuid::createUuid();
        r.kind = RecordingKind::meeting;
        r.title = u"Meeting %1"_qs.arg(i);
        r.date = now.addSecs(-qint64(i) * 34560 - qint64(random.bounded(3000)));
        r.duration = 1800 + random.bounded(1800);
        r.appName = u"Zoom"_qs;
        r.status = Recording::Status::ready;
        r.summary = u"A summary of the meeting about the release."_qs;
        qsizetype length = 0;
        for (int s = 0; length < charactersEach; ++s) {
            QStringList line;
            for (int w = 0; w < 5; ++w)
                line << words[int(random.bounded(qsizetype(words.size())))];
            TranscriptSegment segment{QUuid::createUuid(), s * 2.0, s * 2.0 + 2, u"You"_qs, line.join(u' ')};
            length += segment.text.size() + 6;
            r.segments << segment;
        }
        theRig->library->upsertRecording(r);
    }
    theRig->library->flush();
    return *theRig;
}

QQuickWindow* shownWindow() {
    ShellRig& r = rig();
    r.window->showMainWindow();
    QQuickWindow* window = r.window->window();
    return window && waitForFirstFrame(*window) ? window : nullptr;
}

// From the overview to the meetings section: the new page is made, its list filled and grouped, and
// the first frame that shows it drawn.
void BM_SectionSwitchToFirstFrame(benchmark::State& state) {
    QQuickWindow* window = shownWindow();
    if (!window) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    ShellRig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        r.appState->setSidebar(SidebarItem::overview);
        bench::nextFrame(*window);
        bench::runEventLoopFor(300);
        state.ResumeTiming();

        r.appState->setSidebar(SidebarItem::meetings);
        if (!bench::nextFrame(*window)) {
            state.SkipWithError("no frame after the switch");
            return;
        }
    }
    state.counters["rows"] = double(r.recordings->page(RecordingKind::meeting).list()->count());
}
BENCHMARK(BM_SectionSwitchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// Making one kind's list over the library, as the application does at start-up: every meeting's text is
// lower-cased once here and kept.
void BM_ListBuild(benchmark::State& state) {
    ShellRig& r = rig();
    for (auto _ : state) {
        RecordingsModel list(RecordingKind::meeting, *r.library, r.clock);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_ListBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// A change of one meeting (a rename) reaching a list: only that meeting's text is lower-cased again.
void BM_ListRefreshAfterOneChange(benchmark::State& state) {
    ShellRig& r = rig();
    RecordingsModel list(RecordingKind::meeting, *r.library, r.clock);
    const qint64 before = list.lowerings();
    const QUuid id = r.library->recordings().first().id;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const QSignalBlocker quiet(r.library.get());
            r.library->renameRecording(id, u"Renamed %1"_qs.arg(++n));
        }
        state.ResumeTiming();
        list.refresh();
    }
    state.counters["loweredPerChange"] = double(list.lowerings() - before) / double(n);
}
BENCHMARK(BM_ListRefreshAfterOneChange)->Unit(benchmark::kMillisecond)->Iterations(20);

// The queries a user types, one keystroke each, ending with an empty field again.
const QStringList typing{u"r"_qs,      u"re"_qs,      u"rel"_qs,      u"rele"_qs,      u"relea"_qs,
                         u"releas"_qs, u"release"_qs, u"release "_qs, u"release n"_qs, u"release"_qs,
                         u"releas"_qs, u"maya"_qs,    u"mayb"_qs,     u"may"_qs,       QString()};

// A keystroke to the updated list: the search over every meeting's kept text and the rows' changes.
void BM_KeystrokeToList(benchmark::State& state) {
    RecordingsPageModel& page = rig().recordings->page(RecordingKind::meeting);
    page.appear();
    qsizetype i = 0;
    for (auto _ : state) {
        page.setQuery(typing[i++ % typing.size()]);
        benchmark::DoNotOptimize(page.list()->count());
    }
    page.setQuery(QString());
}
BENCHMARK(BM_KeystrokeToList)->Unit(benchmark::kMillisecond)->Iterations(150);

// The same keystroke through the search field of the page on screen, until the frame that shows the list.
void BM_KeystrokeToFrame(benchmark::State& state) {
    QQuickWindow* window = shownWindow();
    if (!window) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    ShellRig& r = rig();
    r.appState->setSidebar(SidebarItem::meetings);
    bench::nextFrame(*window);
    bench::runEventLoopFor(300);
    QQuickItem* search = findItem(window->contentItem(), u"searchField"_qs);
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    qsizetype i = 0;
    for (auto _ : state) {
        search->setProperty("text", typing[i++ % typing.size()]);
        bench::nextFrame(*window);
    }
    search->setProperty("text", QString());
}
BENCHMARK(BM_KeystrokeToFrame)->Unit(benchmark::kMillisecond)->Iterations(45);

// The mini recorder following a meeting for 3 s: a level every 50 ms and the clock every 0.5 s, as the
// recorder delivers them. The process's CPU time per second of wall time, in percent of one core.
void BM_MiniRecorderCpu(benchmark::State& state) {
    ShellRig& r = rig();
    // Only the bar on screen.
    r.appState->setWindowHost(nullptr);
    r.window.reset();
    QCoro::waitFor(r.recorder->start(RecordingKind::meeting, std::nullopt));
    QQuickView* bar = r.mini->window();
    if (!r.recorder->isRecording() || !bar || !waitForFirstFrame(*bar)) {
        state.SkipWithError("the bar showed no frame");
        return;
    }
    const QUuid id = *r.recorder->activeID();
    QTimer levels;
    levels.setInterval(50);
    QObject::connect(&levels, &QTimer::timeout, [&r, id] {
        r.recorder->pushLevel(id, float(QRandomGenerator::global()->bounded(1.0)));
    });
    QTimer clockTicks;
    clockTicks.setInterval(Recorder::clockIntervalMs);
    QObject::connect(&clockTicks, &QTimer::timeout, [&r] {
        r.clock.setNow(r.clock.now().addMSecs(Recorder::clockIntervalMs));
        r.timers.advance(std::chrono::milliseconds(Recorder::clockIntervalMs));
    });
    levels.start();
    clockTicks.start();
    for (auto _ : state)
        bench::reportCpuWhileShown(state, *bar);
    levels.stop();
    clockTicks.stop();
    QCoro::waitFor(r.recorder->stop());
}
BENCHMARK(BM_MiniRecorderCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset();
    return 0;
}
