// One complete update check against a feed on 127.0.0.1 that offers a newer release (answered "Later").
// The CPU column is the main thread's busy time: the feed server runs on its own thread.

#include "app/UpdateChecker.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeHub.h"
#include "fakes/ManualClock.h"
#include "model/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

using namespace talvo;

namespace {

void completeCheck(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Talvo.json")));
    Prefs prefs(defaults, QStringLiteral("en_US"));
    testing::FakeHub hub;
    hub.setFile(QStringLiteral("/version.json"),
                R"({"version":"2.0","build":7,"url":"https://talvo.app/download","notes":"Faster."})");
    FakeAlerts alerts;
    alerts.answer = 1;
    ManualClock clock;
    UpdateChecker updates(prefs, alerts, clock, hub.baseUrl().toString() + QStringLiteral("/version.json"),
                          QStringLiteral("1.0"), QStringLiteral("1"));
    for (auto _ : state)
        QCoro::waitFor(updates.check(true));
    state.counters["alerts"] = double(alerts.shown.size()) / double(state.iterations());
}
BENCHMARK(completeCheck)->Unit(benchmark::kMillisecond);

} // namespace
