// One change of state while the tray's menu is open, over a library of 10,000 dictations: a tick of
// the recorder's clock (rewrites the status row), a level tick (followed by nothing), and a dictation
// added (status row with today's words, and the recent rows). Runs offscreen; the menu is not exported
// over the bus here.

#include "ui/tray/TrayRig.h"

#include "model/RecordJson.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>

#include <benchmark/benchmark.h>

using namespace talvo;

namespace {

constexpr int dictationCount = 10000;

// A rig whose library starts with 10,000 dictations, half of them from today, and whose menu is open.
struct OpenMenu {
    std::unique_ptr<TrayRig> rig;

    OpenMenu() {
        QList<Dictation> dictations;
        const QDateTime noon(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC);
        for (int i = 0; i < dictationCount; ++i)
            dictations << TrayRig::record(
                QStringLiteral("Dictation %1 with a few words and a second line\nhere").arg(i),
                noon.addSecs(-qint64(i) * 20));
        rig = std::make_unique<TrayRig>([&](const QString& libraryFolder) {
            QDir().mkpath(libraryFolder);
            QFile file(libraryFolder + QStringLiteral("/dictations.json"));
            file.open(QIODevice::WriteOnly);
            file.write(recordjson::encode(dictations));
        });
        rig->recorder.setRecording(RecordingKind::meeting);
        rig->tray->menu().popup(QPoint(20, 20));
        QCoreApplication::processEvents();
    }
};

OpenMenu& openMenu() {
    static OpenMenu menu;
    return menu;
}

void BM_ClockTick(benchmark::State& state) {
    TrayRig& rig = *openMenu().rig;
    double t = 0;
    for (auto _ : state)
        rig.recorder.tick(t += 0.5);
}
BENCHMARK(BM_ClockTick)->Unit(benchmark::kMicrosecond);

void BM_LevelTick(benchmark::State& state) {
    TrayRig& rig = *openMenu().rig;
    QList<float> levels(DictationController::levelCount, 0.0f);
    int i = 0;
    for (auto _ : state) {
        levels[i % levels.size()] = float(i % 10) / 10;
        ++i;
        rig.dictation.setLevels(levels);
        emit rig.recorder.levelsChanged();
    }
}
BENCHMARK(BM_LevelTick)->Unit(benchmark::kMicrosecond);

void BM_DictationAdded(benchmark::State& state) {
    TrayRig& rig = *openMenu().rig;
    if (rig.library.dictations().size() != dictationCount)
        state.SkipWithError("the library did not load its 10,000 dictations");
    // What the tray does when the library announces a change of its dictations; the library's own
    // work (adding, saving) is not the tray's.
    for (auto _ : state)
        emit rig.library.dictationsChanged();
    state.counters["dictations"] = double(rig.library.dictations().size());
    state.counters["wordsToday"] = double(rig.library.wordsToday());
}
BENCHMARK(BM_DictationAdded)->Unit(benchmark::kMicrosecond);

// A real addition: every recent row changes and today's words are counted again. Timed from the call
// to the moment the library's change signal has passed the tray; the library's file write that follows
// is not the tray's and is left out.
void BM_DictationAddedThroughLibrary(benchmark::State& state) {
    TrayRig& rig = *openMenu().rig;
    QElapsedTimer clock;
    qint64 passed = 0;
    const QMetaObject::Connection after =
        QObject::connect(&rig.library, &Library::dictationsChanged, [&] { passed = clock.nsecsElapsed(); });
    int i = 0;
    for (auto _ : state) {
        const Dictation d = TrayRig::record(QStringLiteral("New dictation %1").arg(++i), rig.clock.now());
        clock.start();
        rig.library.addDictation(d);
        state.SetIterationTime(double(passed) / 1e9);
    }
    QObject::disconnect(after);
}
BENCHMARK(BM_DictationAddedThroughLibrary)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    openMenu().rig.reset();
    return 0;
}
