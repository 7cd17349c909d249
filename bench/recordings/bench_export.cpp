// Transcript documents of a three-hour meeting with 6,000 segments (two speakers, a write-up with
// summary, highlights and tasks): rendering in each format, and the whole export to disk (render,
// UTF-8, atomic replace of the file) with a dialog that answers at once.

#include "fakes/FakeAlerts.h"
#include "fakes/FakeFileChooser.h"
#include "recordings/TranscriptExport.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace {

using namespace talvo;

// Builds one long recording in memory on first use and shares it between both benchmarks, which
// only read it. One times turning it into text; the other sends it through TranscriptExport, with
// fakes for the dialog and the alerts, into a temporary folder. Both cast the arguments 0 to 3 to
// TranscriptFormat, so the registered ranges must match that enum's values.
const Recording& meeting() {
    static const Recording r = [] {
        Recording m;
        m.id = QUuid::createUuid();
        m.title = QStringLiteral("Quarterly planning: budget & roadmap");
        m.date = QDateTime(QDate(2026, 3, 4), QTime(15, 7), QTimeZone::utc());
        m.duration = 3 * 3600;
        m.summary = QStringLiteral("We went through the budget, the roadmap and who does what next.");
        m.highlights = {QStringLiteral("Launch moves to May"), QStringLiteral("Budget approved")};
        for (int i = 0; i < 12; ++i)
            m.tasks << TaskItem{QUuid::createUuid(), QStringLiteral("Follow up on item %1").arg(i), i % 2 == 0};
        // 10800 / 6000 = 1.8 seconds. Each segment fills 1.62 of them, and the last ends at
        // 10799.82, inside the meeting.
        const double step = m.duration / 6000;
        for (int i = 0; i < 6000; ++i) {
            // Every third segment has no speaker; of the others, odd ones are "You" and even ones
            // "Speaker 1".
            m.segments << TranscriptSegment{
                QUuid::createUuid(), i * step, i * step + step * 0.9,
                i % 3 == 0 ? std::nullopt : std::optional<QString>(i % 2 ? "You" : "Speaker 1"),
                QStringLiteral("So the next point is whether we can move the launch <%1> & still keep "
                               "the budget where it is, which I doubt.")
                    .arg(i)};
        }
        return m;
    }();
    return r;
}

void render(benchmark::State& state) {
    const auto format = TranscriptFormat(state.range(0));
    state.SetLabel(rawValue(format).toStdString());
    qint64 bytes = 0;
    for (auto _ : state) {
        // Found through the namespace of its arguments, since plain lookup stops at this benchmark
        // function of the same name.
        const QString text = render(meeting(), format);
        // Counts UTF-16 units, not encoded bytes.
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["chars"] = double(bytes);
}
BENCHMARK(render)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void exportToDisk(benchmark::State& state) {
    const auto format = TranscriptFormat(state.range(0));
    state.SetLabel(rawValue(format).toStdString());
    QTemporaryDir dir;
    FakeFileChooser chooser;
    // Every iteration gets this same path, so from the second on the export replaces an existing
    // file.
    chooser.saveLocation = QUrl::fromLocalFile(dir.filePath("meeting." + rawValue(format)));
    FakeAlerts alerts;
    TranscriptExport exporter(chooser, alerts);
    for (auto _ : state)
        exporter.exportRecording(meeting(), format);
    // Failure is noticed only through an alert; the fake collects them over all iterations, so one
    // check after the loop is enough.
    if (!alerts.shown.empty())
        state.SkipWithError("the export failed");
}
BENCHMARK(exportToDisk)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
