// What the main window costs while nothing happens, as a user's computer without a GPU driver draws it
// (Mesa's llvmpipe under the test X server): the process's CPU time per second of wall time, in percent
// of one core, and the frames it drew, for
//   - the overview shown and idle (the hero's and the talk card's idle waves move),
//   - the Meetings page (the talk card's wave alone),
//   - the History page over the typical library and the Words page (the talk card's wave as well),
//   - a meeting recording with the overview open (a microphone level every 50 ms),
// each with Qt's default renderer (OpenGL, here on the CPU), the renderer the program chooses, and Qt
// Quick's software renderer. Every row runs in a fresh process, since the renderer is chosen once per
// process. Run it on the test desktop: scripts/test-env build/bin/bench_idle
// (TALVO_BENCH_SECONDS sets the measured time, 5 s unless given).

#include "bench/ui/FirstFrame.h"
#include "model/AppState.h"
#include "recordings/Recorder.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/QuickRenderer.h"
#include "ui/shell/ShellWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace talvo;

namespace {

int measuredSeconds() {
    const int seconds = qEnvironmentVariableIntValue("TALVO_BENCH_SECONDS");
    return seconds > 0 ? seconds : 5;
}

QString apiName(QSGRendererInterface::GraphicsApi api) {
    switch (api) {
    case QSGRendererInterface::Software:
        return QStringLiteral("software");
    case QSGRendererInterface::OpenGL:
        return QStringLiteral("opengl");
    default:
        return QStringLiteral("other");
    }
}

/// The measuring process: shows the window in `scenario` and prints "cpu=… fps=… api=…".
int measure(const QString& scenario, const QString& renderer) {
    if (renderer == u"chosen")
        chooseQuickRenderer();
    ShellRig rig(fixture::typical);
    QTimer levels;
    int step = 0;
    if (scenario == u"meetings") {
        rig.appState->setSidebar(SidebarItem::meetings);
    } else if (scenario == u"history" || scenario == u"vocabulary") {
        rig.appState->setSidebar(*sidebarItemFromRaw(scenario));
    } else if (scenario == u"recording") {
        rig.startRecording(RecordingKind::meeting, {0.2f, 0.5f}, 1);
        // Starting shows the meetings; the user comes back to the overview.
        rig.appState->setSidebar(SidebarItem::overview);
        QObject::connect(&levels, &QTimer::timeout, &levels, [&rig, &step] {
            if (const auto id = rig.recorder->activeID())
                rig.recorder->pushLevel(*id, float(0.2 + 0.6 * ((step++ * 7) % 10) / 10.0));
        });
        levels.start(50);
    }
    rig.window->showMainWindow();
    QQuickWindow* window = rig.window->window();
    if (!window || !waitForFirstFrame(*window)) {
        std::printf("error=no-frame\n");
        return 1;
    }
    bench::runEventLoopFor(1500); // start-up work settles
    const bench::WindowCost cost = bench::measureWindowCost(*window, measuredSeconds() * 1000);
    std::printf("cpu=%.2f fps=%.2f api=%s\n", cost.cpuPercent, cost.framesPerSecond,
                qPrintable(apiName(window->rendererInterface()->graphicsApi())));
    std::fflush(stdout);
    if (scenario == u"recording")
        rig.stopRecording();
    return 0;
}

// One row: a fresh process measures; this one reports its figures.
void BM_WindowCpu(benchmark::State& state, const char* scenario, const char* renderer) {
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"QT_QUICK_BACKEND"_qs);
        env.remove(u"QSG_RHI_BACKEND"_qs);
        if (qstrcmp(renderer, "software") == 0)
            env.insert(u"QT_QUICK_BACKEND"_qs, u"software"_qs);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--measure"_qs, QString::fromLatin1(scenario), QString::fromLatin1(renderer)});
        if (!child.waitForFinished((measuredSeconds() + 60) * 1000) || child.exitCode() != 0) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const auto figure = [&out](const char* name) {
            static const QString pattern = u"%1=([0-9.]+)"_qs;
            return QRegularExpression(pattern.arg(QLatin1String(name))).match(out).captured(1).toDouble();
        };
        state.SetIterationTime(measuredSeconds());
        state.counters["cpuPercentOfOneCore"] = figure("cpu");
        state.counters["framesPerSecond"] = figure("fps");
        state.SetLabel(QRegularExpression(u"api=(\\w+)"_qs).match(out).captured(1).toStdString());
    }
}

#define WINDOW_CPU(scenario, renderer)                                                                     \
    BENCHMARK_CAPTURE(BM_WindowCpu, scenario##_##renderer, #scenario, #renderer)                              \
        ->UseManualTime()                                                                                  \
        ->Unit(benchmark::kSecond)                                                                         \
        ->Iterations(1)

// "qtdefault": Qt's own choice, OpenGL, as the program drew before it chose; "chosen": what it picks
// now; "software": Qt Quick's software renderer.
WINDOW_CPU(overview, qtdefault);
WINDOW_CPU(overview, chosen);
WINDOW_CPU(overview, software);
WINDOW_CPU(meetings, qtdefault);
WINDOW_CPU(meetings, chosen);
WINDOW_CPU(meetings, software);
WINDOW_CPU(history, chosen);
WINDOW_CPU(history, software);
WINDOW_CPU(vocabulary, chosen);
WINDOW_CPU(vocabulary, software);
WINDOW_CPU(recording, qtdefault);
WINDOW_CPU(recording, chosen);
WINDOW_CPU(recording, software);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--measure") == 0) {
        QGuiApplication app(argc, argv);
        return measure(QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]));
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
