// The widgets program's costs with all three widgets on screen (offscreen, software renderer): from the
// statistics file being replaced to every widget having drawn the new numbers; resident memory; and the
// timer wake-ups of a minute while idle and not recording.

#include "../ProcessMemory.h"
#include "model/AtomicFile.h"
#include "model/Clock.h"
#include "widgets/StatsSource.h"
#include "widgets/WidgetHost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace talvo;

namespace {

const QString group = QStringLiteral("K7W2Q9XN5B.talvo.shared");

QByteArray record(qint64 words) {
    return QStringLiteral(R"({"wordsToday":%1,"totalWords":1,"streak":4,"minutesSaved":9,)"
                          R"("lastWeek":[5,9,3,0,7,2,%1],"updated":5})")
        .arg(words)
        .toUtf8();
}

struct Rig {
    QTemporaryDir home;
    std::unique_ptr<StatsSource> source;
    std::unique_ptr<WidgetHost> host;
    QString statsPath;

    Rig() {
        QDir().mkpath(home.path() + u'/' + group);
        statsPath = home.path() + u'/' + group + QStringLiteral("/widget-stats.json");
        writeFileAtomically(statsPath, record(1));
        source = std::make_unique<StatsSource>(
            SharedStatsFile([] { return std::optional<QString>(group); }, home.path()), Clock::system(),
            QDBusConnection(QString()));
        WidgetHost::Options o;
        o.placementsPath = home.path() + QStringLiteral("/widgets.json");
        o.autostartFolder = home.path() + QStringLiteral("/autostart");
        o.program = QStringLiteral("talvo-widgets");
        o.opener = [](const QUrl&) { return true; };
        host = std::make_unique<WidgetHost>(o, *source, Clock::system());
        host->start(false);
        for (const char* kind : {"OrvikToday", "OrvikQuickRecord", "OrvikWeek"})
            host->place(QString::fromLatin1(kind));
        host->chooser()->close();
        settle(300);
    }

    static void settle(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

void BM_FileReplacedToRepainted(benchmark::State& state) {
    Rig rig;
    qint64 words = 100;
    for (auto _ : state) {
        int drawn = 0;
        QEventLoop loop;
        std::vector<QMetaObject::Connection> connections;
        for (QQuickView* w : rig.host->windows())
            connections.push_back(QObject::connect(w, &QQuickWindow::frameSwapped, &loop, [&] {
                if (++drawn == 3)
                    loop.quit();
            }));
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        writeFileAtomically(rig.statsPath, record(++words));
        loop.exec();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        for (const auto& c : connections)
            QObject::disconnect(c);
        if (drawn < 3)
            state.SkipWithError("not every widget repainted");
    }
}
BENCHMARK(BM_FileReplacedToRepainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ResidentMemoryThreeWidgets(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig;
        state.counters["resident_MB"] = double(bench::statusKb("VmRSS")) / 1024.0;
    }
}
BENCHMARK(BM_ResidentMemoryThreeWidgets)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Counts timer events delivered anywhere in the program.
class TimerCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

void BM_IdleWakeupsPerMinute(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        TimerCounter counter;
        qApp->installEventFilter(&counter);
        Rig::settle(10000);
        qApp->removeEventFilter(&counter);
        state.counters["timer_events_per_minute"] = counter.count * 6.0;
    }
}
BENCHMARK(BM_IdleWakeupsPerMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
