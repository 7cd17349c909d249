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
#include "platform/linux/XTestKeyboard.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <memory>
#include <unistd.h>

using namespace talvo;

namespace {

// Whether process `pid` shows a window the window manager manages (its main window).
bool mainWindowShown(Display* display, qint64 pid) {
    test::ignoreVanishedWindows();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.override_redirect || attributes.width < 400)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
            data) {
            shown = items == 1 && *reinterpret_cast<long*>(data) == pid;
            XFree(data);
        }
    }
    if (children)
        XFree(children);
    return shown;
}

struct Rig {
    test::TalvoProgram talvo;
    QString speech;
    QLineEdit* field = nullptr;
    Display* display = nullptr;
    bool ready = false;

    Rig() {
        display = XOpenDisplay(nullptr);
        speech = test::makeSpeech(talvo.home);
        if (!display ||
            !talvo.start({{"playSounds", false}, {"onboarded", true}, {"remoteKeyboardAllowed", true}},
                         "Bench Field"))
            return;
        if (qgetenv("XDG_CURRENT_DESKTOP") == "GNOME" &&
            !test::allowRemoteDesktop(30000, [](int ms) { QTest::qWait(ms); }))
            return;
        QTest::qWait(1000);
        // The main window, in front after the start, is closed as a user does (Ctrl+W): Talvo goes on
        // in the background, which is how it idles.
        XTestKeyboard keys;
        keys.key("Control_L", true);
        keys.tap("w");
        keys.key("Control_L", false);
        if (!QTest::qWaitFor([this] { return !mainWindowShown(display, talvo.process.processId()); }, 10000))
            return;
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

std::unique_ptr<Rig> theRig;

Rig& rig() {
    if (!theRig)
        theRig = std::make_unique<Rig>();
    return *theRig;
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
        if (!QTest::qWaitFor(
                [&] {
                    return test::panelShown(r.display, r.talvo.process.processId(), test::Panel::unmanaged);
                },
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
        (void)QTest::qWaitFor(
            [&] { return !test::panelShown(r.display, r.talvo.process.processId(), test::Panel::unmanaged); },
            10000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.isEmpty() ? 0 : times[times.size() / 2] * 1000;
}
BENCHMARK(BM_StopToTextInField)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Processor time over 10 s of nothing happening, the main window closed, in per cent of one core.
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
    // Before the application goes: the rig holds a window.
    theRig.reset();
    return 0;
}
