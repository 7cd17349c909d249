// Dictation stop to text in a focused field of another program, with the real program, on whatever
// desktop the test environment gives: X11 (`scripts/test-env`), or a Wayland desktop
// (`scripts/test-env --desktop gnome|sway`), where the field is a native Wayland window. Dictation is
// started and stopped through the program's entry point on the session bus, the same way on every
// desktop, so the figures compare. bench/app/wayland-figures runs all three and prints them side by side.
// Also the program's processor time while idle with its window hidden.

// GLib headers use "signals" as a field name, which Qt defines as a keyword: include them first.
#include <atspi/atspi.h>

#include "fakes/PortalConsent.h"
#include "fakes/TalvoProgram.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <unistd.h>

using namespace talvo;

namespace {

struct Rig {
    test::TalvoProgram talvo;
    QString speech;
    QLineEdit* field = nullptr;
    Display* display = nullptr;
    bool ready = false;

    Rig() {
        display = XOpenDisplay(nullptr);
        speech = test::makeSpeech(talvo.home);
        if (!display || !talvo.start({{"playSounds", false}, {"onboarded", true}, {"remoteKeyboardAllowed", true}},
                                     "Bench Field"))
            return;
        if (qgetenv("XDG_CURRENT_DESKTOP") == "GNOME" &&
            !test::allowRemoteDesktop(30000, [](int ms) { QTest::qWait(ms); }))
            return;
        QTest::qWait(1000);
        auto* window = new QWidget;
        field = new QLineEdit(window);
        field->setGeometry(10, 10, 400, 30);
        window->resize(420, 50);
        window->show();
        // X11 lets a program take the focus back; a Wayland desktop gives it to the newest window.
        window->activateWindow();
        ready = QTest::qWaitFor([this] { return field->window()->isActiveWindow(); }, 10000);
    }
    ~Rig() {
        talvo.stop();
        if (field)
            delete field->window();
        if (display)
            XCloseDisplay(display);
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

void BM_StopToTextInField(benchmark::State& state) {
    Rig& r = rig();
    if (!r.ready) {
        state.SkipWithError("the program, the desktop or the field did not come up");
        return;
    }
    QList<double> times;
    for (auto _ : state) {
        r.field->setText("world");
        r.field->setCursorPosition(5);
        r.talvo.intent("ToggleDictation");
        if (!QTest::qWaitFor([&] { return test::panelShown(r.display, r.talvo.process.processId(), test::Panel::unmanaged); },
                             30000)) {
            state.SkipWithError("the program never listened");
            return;
        }
        test::speak(r.speech);
        QTest::qWait(300);
        QElapsedTimer sinceStop;
        r.talvo.intent("ToggleDictation");
        sinceStop.start();
        if (!QTest::qWaitFor([&] { return r.field->text() != "world"; }, 20000)) {
            state.SkipWithError("no text reached the field");
            return;
        }
        const double seconds = double(sinceStop.nsecsElapsed()) / 1e9;
        times << seconds;
        state.SetIterationTime(seconds);
        // The panel is down between dictations.
        (void)QTest::qWaitFor([&] { return !test::panelShown(r.display, r.talvo.process.processId(), test::Panel::unmanaged); },
                        10000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.isEmpty() ? 0 : times[times.size() / 2] * 1000;
}
BENCHMARK(BM_StopToTextInField)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Processor time over 10 s of nothing happening, the main window hidden (it is not shown at start
// once the user is onboarded), in per cent of one core.
void BM_IdleCpu(benchmark::State& state) {
    Rig& r = rig();
    if (!r.ready) {
        state.SkipWithError("the program did not come up");
        return;
    }
    for (auto _ : state) {
        QTest::qWait(2000);
        const qint64 before = r.talvo.cpuTicks();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(10000);
        const double cpuSeconds = double(r.talvo.cpuTicks() - before) / double(sysconf(_SC_CLK_TCK));
        state.SetIterationTime(double(clock.elapsed()) / 1000);
        state.counters["cpu_percent"] = 100 * cpuSeconds / (double(clock.elapsed()) / 1000);
    }
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
