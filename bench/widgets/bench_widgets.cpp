// The widgets program's costs with all three widgets on screen (offscreen, software renderer): from the
// statistics file being replaced to every widget having drawn the new numbers; resident memory; and the
// timer wake-ups of a minute while idle and not recording.

#include "../BenchSupport.h"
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
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace talvo;

namespace {

const QString group = QStringLiteral("K7W2Q9XN5B.talvo.shared");

/// A statistics file; with `recording`, a meeting runs (so Quick Record, which shows no numbers, changes too).
QByteArray record(qint64 words, bool recording = false) {
    return QStringLiteral(R"({"wordsToday":%1,"totalWords":1,"streak":4,"minutesSaved":9,)"
                          R"("lastWeek":[5,9,3,0,7,2,%1],"updated":5%2})")
        .arg(words)
        .arg(recording ? QStringLiteral(R"(,"recordingKind":"meeting")") : QString())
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
    std::vector<double> times;
    for (auto _ : state) {
        QSet<QQuickView*> drawn;
        QEventLoop loop;
        QElapsedTimer timer;
        qint64 lastFrame = 0;
        std::vector<QMetaObject::Connection> connections;
        for (QQuickView* w : rig.host->windows())
            connections.push_back(QObject::connect(w, &QQuickWindow::frameSwapped, &loop, [&, w] {
                drawn.insert(w);
                lastFrame = timer.nsecsElapsed();
                if (drawn.size() == rig.host->windows().size())
                    loop.quit();
            }));
        // A timer of this iteration only: a single-shot one would still fire after it, into the idle count.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
        giveUp.start(5000);
        timer.start();
        // Every replacement starts or ends a recording, so each of the three widgets has something new to draw.
        ++words;
        writeFileAtomically(rig.statsPath, record(words, words % 2 == 1));
        loop.exec();
        for (const auto& c : connections)
            QObject::disconnect(c);
        if (drawn.size() < rig.host->windows().size()) {
            state.SkipWithError("not every widget repainted within 5 s");
            break;
        }
        state.SetIterationTime(double(lastFrame) / 1e9);
        times.push_back(double(lastFrame) / 1e6);
    }
    state.counters["median_ms"] = bench::percentile(times, 0.5);
    state.counters["p95_ms"] = bench::percentile(times, 0.95);
}
BENCHMARK(BM_FileReplacedToRepainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ResidentMemoryThreeWidgets(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig;
        state.counters["resident_MB"] = double(bench::statusKb("VmRSS")) / 1024.0;
    }
}
BENCHMARK(BM_ResidentMemoryThreeWidgets)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Counts timer events delivered anywhere in the program, by the receiver's class.
class TimerCounter : public QObject {
public:
    int count = 0;
    QMap<QString, int> receivers;
    bool eventFilter(QObject* receiver, QEvent* e) override {
        if (e->type() == QEvent::Timer) {
            ++count;
            ++receivers[QString::fromLatin1(receiver->metaObject()->className())];
        }
        return false;
    }
};

/// The main thread's voluntary context switches so far: each is a sleep it woke from.
qint64 mainThreadWakeups() {
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(QCoreApplication::applicationPid()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

void BM_IdleWakeupsPerMinute(benchmark::State& state) {
    Rig rig;
    // Qt's font cache trims itself every 10 s for a while after text was drawn, then every 5 minutes:
    // "idle" is what follows, so the count starts after that.
    Rig::settle(45000);
    static constexpr int seconds = 60;
    for (auto _ : state) {
        TimerCounter counter;
        QEventLoop loop;
        // The end of the idle time comes from another thread as a posted event, not from a timer of this
        // one, so the measurement adds no timer event of its own (and one wake-up, subtracted below).
        std::thread stopper([&loop] {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        qApp->installEventFilter(&counter);
        const qint64 before = mainThreadWakeups();
        loop.exec();
        const qint64 wakeups = mainThreadWakeups() - before - 1;
        qApp->removeEventFilter(&counter);
        stopper.join();
        state.counters["timer_events_per_minute"] = counter.count * 60.0 / seconds;
        state.counters["main_thread_wakeups_per_minute"] = double(wakeups) * 60.0 / seconds;
        QStringList label;
        for (auto it = counter.receivers.cbegin(); it != counter.receivers.cend(); ++it)
            label << it.key() + u'×' + QString::number(it.value());
        state.SetLabel(label.isEmpty() ? "no timer events" : label.join(u' ').toStdString());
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
