// Real-time factor of file transcription with the classic recogniser: two minutes of spoken audio
// (espeak-ng, made at start) read, converted and recognised in 50-second chunks on one thread.
// The factor is the counter "rtf": seconds of work per second of audio.

#include "bench/LoadAverage.h"
#include "speech/FileTranscriber.h"
#include "speech/SpeechEngines.h"
#include "speech/PocketSphinxRecognizer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

QTemporaryDir* workDir = nullptr;
QString longFile;

// QProcess::execute waits for the program and gives a negative value when it cannot start or
// crashes, so comparing with 0 covers a missing tool as well as a failing one.
bool run(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

// Two minutes of varied sentences at 16 kHz mono.
QString makeSpeech(const QTemporaryDir& dir) {
    const QString raw = dir.filePath(QStringLiteral("raw.wav"));
    const QString out = dir.filePath(QStringLiteral("speech.wav"));
    const QString text = QStringLiteral(
        "The meeting starts at ten. We will review the budget for the next quarter and decide who writes "
        "the summary. Please send the message to my team before lunch. Open the door please, it is warm in "
        "here. This is a test of dictation on a small computer.");
    if (!run(QStringLiteral("espeak-ng"),
             {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("150"),
              QStringLiteral("-w"), raw, text}))
        return {};
    // The effects run in order: repeat adds 20 more copies, pad appends 120 s of silence, trim
    // keeps the first 120 s. A 15 s reading gives 315 s of speech and is cut within it; a 4 s one
    // gives 84 s, and silence fills the rest. Padding before trimming is what fixes the length
    // whatever the voice's pace.
    if (!run(QStringLiteral("sox"),
             {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
              QStringLiteral("-b"), QStringLiteral("16"), out, QStringLiteral("repeat"), QStringLiteral("20"),
              QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("120"), QStringLiteral("trim"),
              QStringLiteral("0"), QStringLiteral("120")}))
        return {};
    return out;
}

void classicTwoMinutes(benchmark::State& state) {
    talvo::SpeechEngines engines;
    engines.classicModelPresent = [] { return true; };
    talvo::FileTranscriber::Services services;
    // Services keeps only a pointer, so engines has to outlive every transcription made with it.
    services.engines = &engines;
    services.classic.modelFolder = talvo::PocketSphinxRecognizer::defaultModelFolder();
    std::size_t segments = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        segments = talvo::FileTranscriber::transcribeInChunks(longFile, QStringLiteral("en_US"), std::nullopt,
                                                              {}, 120, services, nullptr)
                       .size();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    // 120.0 is the length makeSpeech trims to, and the two must change together. The rate is audio
    // seconds per measured second, and kInvert turns it over: two runs taking 48 s in all give 240
    // / 48 = 5, shown as 0.2.
    state.counters["rtf"] = benchmark::Counter(120.0 * double(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["segments"] = double(segments);
}

BENCHMARK(classicTwoMinutes)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Deleted with its contents when main returns, so it is declared here to outlast the benchmark
    // runs that read longFile.
    QTemporaryDir dir;
    workDir = &dir;
    longFile = makeSpeech(dir);
    if (longFile.isEmpty()) {
        std::fprintf(stderr, "could not make the spoken fixture (espeak-ng, sox)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    talvo::bench::runSpecifiedBenchmarksNotingLoad();
    benchmark::Shutdown();
    return 0;
}
