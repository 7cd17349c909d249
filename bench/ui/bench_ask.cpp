// The Ask page over 10,000 dictations and 1,000 ready meetings of about 30,000 characters each, without
// a language model (the answer is the extractive one): Return in the question field until the frame
// that shows the new turn whole (its source chips come in the turns of the event loop after it), with
// the longest time the main thread did not get back to its event loop in between (also without the
// frames the software renderer makes on the main thread, and as the main thread's own CPU time, which
// leaves out the waits for a core on a busy machine), and the search alone over the same lists for
// comparison. Run it on the test X server (scripts/test-env) with the software renderer, which it
// selects unless QT_QUICK_BACKEND says otherwise.

#include "bench/ui/FirstFrame.h"
#include "intelligence/AskSearch.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "ui/ask/AskModel.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace talvo;

namespace {

constexpr int charactersEach = 30000;

std::unique_ptr<ShellRig> theRig;

// The large fixture (10,000 dictations, 1,000 recordings), every recording ready with a transcript of
// about 30,000 characters.
ShellRig& rig() {
    if (theRig)
        return *theRig;
    theRig = std::make_unique<ShellRig>(fixture::large);
    theRig->languageModel.state = LanguageModel::Availability::notEnabled;
    QRandomGenerator random(11);
    static const QStringList words{u"we"_qs,      u"agreed"_qs, u"to"_qs,     u"ship"_qs,   u"the"_qs,
                                   u"release"_qs, u"next"_qs,   u"week"_qs,   u"after"_qs,  u"testing"_qs,
                                   u"budget"_qs,  u"Maya"_qs,   u"review"_qs, u"design"_qs, u"customer"_qs};
    QList<QUuid> ids;
    for (const Recording& r : theRig->library->recordings())
        ids << r.id;
    for (const QUuid& id : ids) {
        theRig->library->updateRecording(id, [&](Recording& r) {
            r.status = Recording::Status::ready;
            r.segments.clear();
            qsizetype length = 0;
            for (int s = 0; length < charactersEach; ++s) {
                QStringList line;
                for (int w = 0; w < 5; ++w)
                    line << words[int(random.bounded(qsizetype(words.size())))];
                TranscriptSegment segment{QUuid::createUuid(), s * 2.0, s * 2.0 + 2, u"You"_qs, line.join(u' ')};
                length += segment.text.size() + 6;
                r.segments << segment;
            }
        });
    }
    theRig->library->flush();
    return *theRig;
}

double mainThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const QStringList questions{u"When do we ship the release?"_qs, u"What did Maya say about the budget?"_qs,
                            u"design review"_qs, u"customer"_qs};

// Return in the field until the frame that shows the turn. The heartbeat, a timer that fires whenever the
// event loop runs, measures the longest stretch the main thread spent away from it.
void BM_ReturnToExtractiveAnswerShown(benchmark::State& state) {
    ShellRig& r = rig();
    r.appState->setSidebar(SidebarItem::ask);
    r.window->showMainWindow();
    QQuickWindow* window = r.window->window();
    if (!window || !waitForFirstFrame(*window)) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    bench::runEventLoopFor(300);
    QQuickItem* field = findItem(window->contentItem(), u"questionField"_qs);
    if (!field) {
        state.SkipWithError("no question field");
        return;
    }
    QQuickItem* list = findItem(window->contentItem(), u"conversation"_qs);
    if (!list) {
        state.SkipWithError("no conversation");
        return;
    }
    AskModel& ask = *r.ask;
    double longestStallMs = 0;
    double longestStallBesideFramesMs = 0;
    double longestStallCpuMs = 0;
    double longestStallCpuBesideFramesMs = 0;
    double longestReturnMs = 0;
    qsizetype i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ask.pageShown();
        bench::nextFrame(*window);
        field->forceActiveFocus();
        field->setProperty("text", questions[i++ % questions.size()]);
        bench::runEventLoopFor(100);
        QEventLoop loop;
        bool shown = false;
        // The turn is whole once its source chips, which come after it, are on screen too.
        QObject::connect(&ask, &AskModel::turnAppended, &loop, [&](int row) {
            QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&, row] {
                QQuickItem* turn = nullptr;
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, turn), Q_ARG(int, row));
                if (turn && turn->property("chipsReady").toBool()) {
                    shown = true;
                    loop.quit();
                } else {
                    window->update();
                }
            });
            window->update();
        });
        QElapsedTimer sinceBeat;
        double stall = 0;
        double stallBesideFrames = 0;
        // The software renderer draws on the main thread: the time of each frame is kept apart, so the
        // page's own work can be told from the drawing.
        QElapsedTimer frameTimer;
        qint64 framesInGapNs = 0;
        double frameCpuAtStart = 0;
        double framesInGapCpuMs = 0;
        const auto frameStarts = QObject::connect(window, &QQuickWindow::afterAnimating, &loop, [&] {
            frameTimer.start();
            frameCpuAtStart = mainThreadCpuMs();
        }, Qt::DirectConnection);
        const auto frameEnds = QObject::connect(window, &QQuickWindow::afterRendering, &loop, [&] {
            if (frameTimer.isValid()) {
                framesInGapNs += frameTimer.nsecsElapsed();
                framesInGapCpuMs += mainThreadCpuMs() - frameCpuAtStart;
            }
            frameTimer.invalidate();
        }, Qt::DirectConnection);
        // On a busy machine the main thread also waits for a core; its own CPU time tells that apart.
        double busiestGapCpuMs = 0;
        double busiestGapCpuBesideFramesMs = 0;
        double cpuAtBeat = mainThreadCpuMs();
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double cpu = mainThreadCpuMs();
            busiestGapCpuMs = std::max(busiestGapCpuMs, cpu - cpuAtBeat);
            busiestGapCpuBesideFramesMs = std::max(busiestGapCpuBesideFramesMs, cpu - cpuAtBeat - framesInGapCpuMs);
            framesInGapCpuMs = 0;
            cpuAtBeat = cpu;
            const qint64 gap = sinceBeat.nsecsElapsed();
            stall = std::max(stall, double(gap) / 1e6);
            stallBesideFrames = std::max(stallBesideFrames, double(gap - framesInGapNs) / 1e6);
            framesInGapNs = 0;
            sinceBeat.restart();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        state.ResumeTiming();

        heartbeat.start(0);
        sinceBeat.start();
        cpuAtBeat = mainThreadCpuMs();
        QElapsedTimer returnTime;
        returnTime.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
        QGuiApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
        QGuiApplication::sendEvent(window, &release);
        longestReturnMs = std::max(longestReturnMs, double(returnTime.nsecsElapsed()) / 1e6);
        loop.exec();

        state.PauseTiming();
        heartbeat.stop();
        QObject::disconnect(frameStarts);
        QObject::disconnect(frameEnds);
        if (!shown) {
            state.SkipWithError("no turn shown");
            return;
        }
        longestStallMs = std::max(longestStallMs, stall);
        longestStallBesideFramesMs = std::max(longestStallBesideFramesMs, stallBesideFrames);
        longestStallCpuMs = std::max(longestStallCpuMs, busiestGapCpuMs);
        longestStallCpuBesideFramesMs = std::max(longestStallCpuBesideFramesMs, busiestGapCpuBesideFramesMs);
        state.ResumeTiming();
    }
    state.counters["longestStallMs"] = longestStallMs;
    state.counters["longestStallBesideFramesMs"] = longestStallBesideFramesMs;
    state.counters["longestStallCpuMs"] = longestStallCpuMs;
    state.counters["longestStallCpuBesideFramesMs"] = longestStallCpuBesideFramesMs;
    state.counters["longestReturnMs"] = longestReturnMs;
}
BENCHMARK(BM_ReturnToExtractiveAnswerShown)->Unit(benchmark::kMillisecond)->Iterations(12);

// The search alone over the same lists, as the worker runs it.
void BM_SearchLibraryAlone(benchmark::State& state) {
    ShellRig& r = rig();
    const QList<Recording> recordings = r.library->recordings();
    const QList<Dictation> dictations = r.library->dictations();
    qsizetype i = 0;
    for (auto _ : state) {
        const QList<AskSource> found = searchLibrary(questions[i++ % questions.size()], recordings, dictations,
                                                     AskModel::sourceLimit, r.clock.now());
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_SearchLibraryAlone)->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace

int main(int argc, char** argv) {
    return talvo::bench::runWindowBenchmarks(argc, argv, [] { theRig.reset(); });
}
