// Speaker separation on long tracks: a one-hour M4A (two espeak-ng voices taking turns, looped) split into
// 600 and 1,500 segments. Timed separately: reading the spans (seek, decode, convert to 16 kHz), the voice
// embeddings, the clustering (300 and 301 embeddings show the sampled path's cost); then the whole
// separation with its peak memory, on a ten-minute track and on the hour, which should need about the same.
// Run on one core: taskset -c 0 build/bin/bench_speakers. Run `--benchmark_filter=separate` alone for a
// clean peak memory figure (the other benchmarks hold their spans in memory).

#include "bench/LoadAverage.h"
#include "recordings/SegmentReader.h"
#include "recordings/SpeakerClustering.h"
#include "recordings/SpeakerSeparation.h"
#include "recordings/VoiceEmbedding.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <cblas.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

QString folder;

bool run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A track of `seconds` seconds at 44.1 kHz stereo AAC, made once and kept in the temporary folder.
QString track(int seconds) {
    const QString path = QDir(folder).filePath(QStringLiteral("track-%1.m4a").arg(seconds));
    if (QFile::exists(path))
        return path;
    const QString turns = QDir(folder).filePath(QStringLiteral("turns.wav"));
    if (!QFile::exists(turns)) {
        const QString a = QDir(folder).filePath(QStringLiteral("a.wav"));
        const QString b = QDir(folder).filePath(QStringLiteral("b.wav"));
        if (!run("espeak-ng", {"-v", "en-us", "-w", a,
                               "We will review the budget for the next quarter and decide who writes the summary."}) ||
            !run("espeak-ng", {"-v", "en-us+f4", "-p", "80", "-w", b,
                               "Please send the message to my team before lunch, the door is open."}) ||
            !run("sox", {"-D", a, b, "-r", "16000", "-c", "1", turns, "pad", "0", "0.5"}))
            return {};
    }
    if (!run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-stream_loop", "-1", "-i", turns, "-t",
                        QString::number(seconds), "-ar", "44100", "-ac", "2", "-c:a", "aac", "-b:a", "96k", path}))
        return {};
    return path;
}

// `count` segments evenly over the track, each ending 0.2 s before the next begins.
QList<talvo::TranscriptSegment> segments(int seconds, int count) {
    QList<talvo::TranscriptSegment> out;
    const double step = double(seconds) / count;
    for (int i = 0; i < count; ++i)
        out.append({QUuid::createUuid(), i * step, (i + 1) * step - 0.2, QStringLiteral("Them"), {}});
    return out;
}

std::vector<std::vector<float>> readAll(const QString& path, const QList<talvo::TranscriptSegment>& list) {
    std::vector<std::vector<float>> spans;
    auto reader = talvo::SegmentReader::open(path);
    for (const auto& s : list)
        if (const auto span = talvo::SpeakerSeparation::measuredSpan(s))
            if (auto samples = reader->read(span->start, span->length))
                spans.push_back(std::move(*samples));
    return spans;
}

// The spans and embeddings of the hour, by segment count, read when first needed.
std::map<int, std::vector<std::vector<float>>> spanCache;
std::vector<talvo::VoiceEmbedding> hourEmbeddings; // of the 1,500 segments

const std::vector<std::vector<float>>& spansOf(int count) {
    auto& spans = spanCache[count];
    if (spans.empty())
        spans = readAll(track(3600), segments(3600, count));
    return spans;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void readSpans(benchmark::State& state) {
    const QString path = track(3600);
    const auto list = segments(3600, int(state.range(0)));
    std::size_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        for (const auto& span : readAll(path, list))
            samples += span.size();
    }
    state.counters["seconds_read"] = double(samples) / 16000;
}

void embeddings(benchmark::State& state) {
    const auto& spans = spansOf(int(state.range(0)));
    std::size_t measured = 0;
    for (auto _ : state) {
        measured = 0;
        for (const auto& span : spans)
            measured += talvo::speakerEmbedding(span) ? 1 : 0;
    }
    state.counters["measured"] = double(measured);
}

void cluster(benchmark::State& state) {
    if (hourEmbeddings.empty())
        for (const auto& span : spansOf(1500))
            if (auto e = talvo::speakerEmbedding(span))
                hourEmbeddings.push_back(*e);
    const std::size_t n = std::min<std::size_t>(std::size_t(state.range(0)), hourEmbeddings.size());
    const std::vector<talvo::VoiceEmbedding> input(hourEmbeddings.begin(), hourEmbeddings.begin() + std::ptrdiff_t(n));
    std::size_t speakers = 0;
    for (auto _ : state) {
        const auto labels = talvo::clusterSpeakers(talvo::standardizeEmbeddings(input));
        speakers = std::size_t(*std::max_element(labels.begin(), labels.end()) + 1);
    }
    state.counters["embeddings"] = double(n);
    state.counters["speakers"] = double(speakers);
}

void separate(benchmark::State& state) {
    const int seconds = int(state.range(0));
    const QString path = track(seconds);
    const auto list = segments(seconds, int(state.range(1)));
    const double before = peakMegabytes();
    QSet<QString> labels;
    for (auto _ : state) {
        const auto result = QCoro::waitFor(talvo::SpeakerSeparation::diarize(list, path, QStringLiteral("Them")));
        labels.clear();
        for (const auto& s : result)
            labels.insert(s.speaker.value_or(QString()));
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["peak_MB_before"] = before;
    state.counters["labels"] = double(labels.size());
}

} // namespace

BENCHMARK(readSpans)->Arg(600)->Arg(1500)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(embeddings)->Arg(600)->Arg(1500)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(cluster)->Arg(300)->Arg(301)->Arg(600)->Arg(1500)->Unit(benchmark::kMillisecond);
BENCHMARK(separate)->Args({600, 250})->Args({3600, 600})->Args({3600, 1500})->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    folder = QDir::temp().filePath(QStringLiteral("talvo-bench-speakers"));
    QDir().mkpath(folder);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("openblas_config", openblas_get_config());
    talvo::bench::runSpecifiedBenchmarksNotingLoad();
    benchmark::Shutdown();
    return 0;
}
