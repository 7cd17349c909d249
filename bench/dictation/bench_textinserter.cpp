// The paste's share of a dictation on the desktop: from TextInserter::insert to the text arriving in a
// focused line edit, through the real clipboard and XTest. Run under scripts/test-env. Smart spacing is
// off: the field is this process's own, and the accessibility bus would have to call back into it while
// it waits.

#include "dictation/TextInserter.h"
#include "platform/linux/DesktopPorts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace talvo;

namespace {

QLineEdit* field = nullptr;

void paste(benchmark::State& state, bool activate) {
    static DesktopPorts ports;
    TextInserter inserter(*ports.pasteboard, ports.focusedText.get(), ports.input.get(),
                          ports.activeApplications.get(), activate ? -1 : QCoreApplication::applicationPid(),
                          {}, MonotonicClock::system());
    const RunningApplication self{QCoreApplication::applicationPid(), "bench", std::nullopt};
    for (auto _ : state) {
        field->setText("world");
        field->setCursorPosition(5);
        QElapsedTimer timer;
        timer.start();
        auto task = inserter.insert("Hello world.", self, false, false);
        while (field->text() == "world" && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (field->text() != "worldHello world.")
            state.SkipWithError("the text did not arrive");
        while (!task.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

} // namespace

// The target is in front: no activation wait.
BENCHMARK_CAPTURE(paste, target_in_front, false)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget window;
    field = new QLineEdit(&window);
    field->resize(400, 30);
    window.show();
    if (!QTest::qWaitForWindowActive(&window))
        return 1;
    field->setFocus();
    QTest::qWait(500);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
