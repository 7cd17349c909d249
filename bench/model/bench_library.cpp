// The library at full size: 1,000 recordings of 200 segments each and 10,000 dictations, written to a
// temporary folder. Load is compared with Python's json.load reading the same files in the same run.

#include "model/Clock.h"
#include "model/Library.h"
#include "model/RecordJson.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace talvo;

namespace {

// Three benchmarks share one library folder, which generated() writes on first use and its
// QTemporaryDir removes at normal exit. BM_LoadLibrary times opening that folder beside a Python
// process reading the same files. BM_WidgetStatistics opens it once and then only queries it.
// BM_AddDictation changes its library, so it works on a copy of dictations.json in a folder of its
// own.
constexpr int recordingCount = 1000;
constexpr int segmentsPerRecording = 200;
constexpr int dictationCount = 10000;

// The last four of the 24 words hold accented letters, so about one word in six takes the text out
// of plain ASCII.
const char* const words[] = {"the",    "meeting", "agreed", "to",   "ship",  "release", "next", "week",
                             "Anna",   "will",    "check",  "with", "legal", "about",   "the",  "contract",
                             "budget", "numbers", "look",   "fine", "café",  "naïve",   "über", "résumé"};

// Draws n words and joins them with single spaces; n = 0 gives an empty string. The generator
// comes by reference so that each call continues the sequence instead of repeating it.
QString sentence(QRandomGenerator& rng, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::fromUtf8(words[rng.bounded(int(std::size(words)))]);
    return out.join(u' ');
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Drops the last path component: "/a/Talvo/dictations.json" gives "/a/Talvo". mkpath creates
    // all missing parents, which opening a file for writing does not.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Generated once for every benchmark of the run.
struct GeneratedLibrary {
    // Must stay declared before base, whose initializer reads dir.path(): members are built in
    // declaration order.
    QTemporaryDir dir;
    QString base;

    GeneratedLibrary() : base(dir.path() + QStringLiteral("/Talvo")) {
        // The fixed seed gives the same words and text lengths in every run; the ids and dates
        // still differ.
        QRandomGenerator rng(42);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < recordingCount; ++i) {
            Recording r;
            r.id = QUuid::createUuid();
            r.kind = RecordingKind(i % 3);
            r.title = sentence(rng, 4);
            // Two hours apart, so the oldest recording (i = 999) lies about 83 days back.
            r.date = now.addSecs(-qint64(i) * 7200);
            r.duration = 1800;
            r.audioFiles = {QStringLiteral("mic.m4a"), QStringLiteral("system.m4a")};
            r.summary = sentence(rng, 60);
            r.highlights = {sentence(rng, 10), sentence(rng, 10)};
            r.tasks = {TaskItem::make(sentence(rng, 8))};
            r.tags = {QStringLiteral("work")};
            r.status = Recording::Status::ready;
            // Segments start every 9 seconds and last 8.5. The last one (s = 199) runs from 1791
            // to 1799.5, just inside the duration of 1800 set above.
            for (int s = 0; s < segmentsPerRecording; ++s)
                r.segments << TranscriptSegment{QUuid::createUuid(), s * 9.0, s * 9.0 + 8.5,
                                                QStringLiteral("Speaker %1").arg(s % 3 + 1),
                                                sentence(rng, 18)};
            writeFile(base + QStringLiteral("/Recordings/") + uuidText(r.id) +
                          QStringLiteral("/recording.json"),
                      recordjson::encode(r));
        }
        QList<Dictation> dictations;
        // Steps of 6,000 seconds put the oldest dictation about 694 days back and leave no
        // calendar day empty, not even a 23-hour one.
        for (int i = 0; i < dictationCount; ++i) {
            // About fourteen a day, most recent first, so the streak runs back for months.
            const QString text = sentence(rng, 5 + rng.bounded(30));
            dictations << Dictation{
                QUuid::createUuid(),      now.addSecs(-qint64(i) * 6000),       text, text,
                QStringLiteral("Editor"), QStringLiteral("org.example.editor"), 3.5,  std::nullopt};
        }
        writeFile(base + QStringLiteral("/dictations.json"), recordjson::encode(dictations));
        // The Python script opens all three top-level files without catching errors, so this one
        // and the dictionary must exist even though they hold a single entry.
        writeFile(base + QStringLiteral("/snippets.json"),
                  recordjson::encode(
                      QList<Snippet>{{QUuid::createUuid(), QStringLiteral("sig"), sentence(rng, 5)}}));
        writeFile(base + QStringLiteral("/dictionary.json"),
                  recordjson::encode(
                      QList<DictionaryEntry>{{QUuid::createUuid(), QString(), QStringLiteral("Talvo")}}));
    }
};

// The static is built on the first call. Each benchmark calls this before its timed loop, so
// writing the files is not measured.
GeneratedLibrary& generated() {
    static GeneratedLibrary library;
    return library;
}

// The system's clock in a zone with daylight-saving changes, so the day keys cross transitions.
class ZonedClock : public Clock {
public:
    // Still the real instant in UTC; the zone below only changes which calendar day it falls on.
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QTimeZone timeZone() const override { return QTimeZone("America/New_York"); }
};

// The first callback reports success without touching the path it gets, and the second does
// nothing. The clock is passed by reference, so pass one that outlives the library.
std::unique_ptr<Library> openLibrary(const QString& base, const Clock& clock = Clock::system()) {
    return std::make_unique<Library>(
        base, [](const QString&) { return true; }, [] {}, clock);
}

// Mean seconds of /usr/bin/python3 reading the same files with json.load, timed inside Python.
double pythonLoadSeconds(const QString& base, int runs) {
    // The first load() is untimed and warms the file cache, so runs = 5 reads everything six times
    // and averages the last five. Interpreter start-up and imports stay out of the figure. runs
    // must be above zero, or the division fails and the script exits with an error.
    const QString script = QStringLiteral(R"(
import json, os, sys, time
base, runs = sys.argv[1], int(sys.argv[2])
def load():
    out = {}
    for name in ("dictations.json", "snippets.json", "dictionary.json"):
        with open(os.path.join(base, name), "rb") as f:
            out[name] = json.load(f)
    recs = []
    root = os.path.join(base, "Recordings")
    for entry in os.listdir(root):
        try:
            with open(os.path.join(root, entry, "recording.json"), "rb") as f:
                recs.append(json.load(f))
        except OSError:
            pass
    out["recordings"] = recs
    return out
load()
start = time.perf_counter()
for _ in range(runs):
    load()
print((time.perf_counter() - start) / runs)
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, base, QString::number(runs)});
    // Waits up to ten minutes. Zero stands for "no figure", and BM_LoadLibrary then reports a
    // ratio of 0.
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return 0;
    return python.readAllStandardOutput().trimmed().toDouble();
}

void BM_LoadLibrary(benchmark::State& state) {
    const QString base = generated().base;
    const double python = pythonLoadSeconds(base, 5);
    double total = 0;
    for (auto _ : state) {
        // A separate stopwatch around the opening alone, because the benchmark's own time also
        // includes the checks below.
        const auto start = std::chrono::steady_clock::now();
        auto library = openLibrary(base);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(library->recordings().size());
        // A library that loaded only in part would look fast, so a wrong count voids the result.
        if (library->recordings().size() != recordingCount || library->dictations().size() != dictationCount)
            state.SkipWithError("the generated library did not load whole");
        // Freeing the library is kept out of the measured time.
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    const double ours = total / double(state.iterations());
    state.counters["python_ms"] = python * 1000;
    state.counters["ours_ms"] = ours * 1000;
    // Below 1 the library is faster than Python: 0.2 s against 0.4 s gives 0.5.
    state.counters["ratio"] = python > 0 ? ours / python : 0;
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_AddDictation(benchmark::State& state) {
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/Talvo");
    QDir().mkpath(base);
    // QFile::copy does not create the target folder, hence the mkpath before it.
    QFile::copy(generated().base + QStringLiteral("/dictations.json"),
                base + QStringLiteral("/dictations.json"));
    auto library = openLibrary(base);
    QRandomGenerator rng(7);
    for (auto _ : state) {
        const QString text = sentence(rng, 20);
        library->addDictation(Dictation{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), text, text,
                                        std::nullopt, std::nullopt, 4, std::nullopt});
    }
    // The file starts with 10,000 entries and every iteration adds one, so the count holds only if
    // the library drops as many as it takes in. This confirms that a full list was timed.
    if (library->dictations().size() != dictationCount)
        state.SkipWithError("the dictation list is not full");
}
BENCHMARK(BM_AddDictation)->Unit(benchmark::kMillisecond)->UseRealTime();

// Everything one widget refresh reads.
void BM_WidgetStatistics(benchmark::State& state) {
    // Static, so it outlives the library that is given a reference to it.
    static const ZonedClock zoned;
    auto library = openLibrary(generated().base, state.range(0) ? zoned : Clock::system());
    for (auto _ : state) {
        benchmark::DoNotOptimize(library->wordsToday());
        benchmark::DoNotOptimize(library->totalWords());
        benchmark::DoNotOptimize(library->streak());
        benchmark::DoNotOptimize(library->timeSaved());
        benchmark::DoNotOptimize(library->wordsByDay(7));
        QString lastNote;
        // Takes the first note as the latest, which relies on the list running from newest to
        // oldest. Without a note the title stays empty.
        for (const Recording& r : library->recordings()) {
            if (r.kind == RecordingKind::note) {
                lastNote = r.title;
                break;
            }
        }
        benchmark::DoNotOptimize(lastNote);
    }
    state.counters["streak"] = double(library->streak());
}
BENCHMARK(BM_WidgetStatistics)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ArgName("dstZone")
    ->Arg(0)
    ->Arg(1);

} // namespace
