// The classic engine on a 5-second utterance spoken by espeak-ng and captured at 48 kHz: the real-time
// factor of recognition (one recognition thread), and the time from finish() to the final text when the
// audio arrived at its real pace.

#include "speech/PocketSphinxLiveTranscriber.h"
#include "audio/AudioFileReader.h"
#include "audio/BufferConverter.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

using namespace talvo;

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

constexpr double speechSeconds = 5.0;
constexpr std::size_t blockFrames = 2048; // the microphone's block size

// Five seconds of speech (cut off mid-sentence) at 48 kHz mono, in the microphone's blocks.
const std::vector<AudioBlock>& utterance() {
    static const std::vector<AudioBlock> blocks = [] {
        std::vector<AudioBlock> out;
        QTemporaryDir dir;
        const QString raw = dir.filePath(QStringLiteral("raw.wav"));
        const QString wav = dir.filePath(QStringLiteral("speech.wav"));
        QProcess::execute(
            QStringLiteral("espeak-ng"),
            {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("150"),
             QStringLiteral("-w"), raw,
             QStringLiteral("this is a test of dictation, please send the message to my team and "
                            "open the door for the visitors")});
        QProcess::execute(QStringLiteral("sox"),
                          {raw, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                           QStringLiteral("1"), wav, QStringLiteral("pad"), QStringLiteral("0"),
                           QStringLiteral("5"), QStringLiteral("trim"), QStringLiteral("0"),
                           QString::number(speechSeconds)});
        AudioFileReader reader(wav);
        while (auto block = reader.read(blockFrames))
            out.push_back(std::move(*block));
        return out;
    }();
    return blocks;
}

PocketSphinxLiveTranscriber::Options options() {
    auto o = PocketSphinxLiveTranscriber::defaultOptions();
    o.authorize = [] { return true; };
    return o;
}

QCoro::Task<> startEngine(PocketSphinxLiveTranscriber& engine) {
    co_await engine.start(AudioFormat{48000, 1}, {});
}

// All five seconds as fast as the recogniser takes them, then the final text: wall time over 5 s.
void BM_RealTimeFactor(benchmark::State& state) {
    const auto& blocks = utterance();
    std::size_t words = 0;
    double cpu = 0; // CPU time of the whole process, almost all of it the recognition thread's
    for (auto _ : state) {
        state.PauseTiming();
        PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), {}, options());
        QCoro::waitFor(startEngine(engine));
        state.ResumeTiming();
        const double cpuBefore = processCpuSeconds();
        for (const auto& block : blocks)
            engine.append(block);
        const QString text = QCoro::waitFor(engine.finish());
        cpu += processCpuSeconds() - cpuBefore;
        words = std::size_t(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    }
    state.counters["cpu_rtf"] = cpu / (double(state.iterations()) * speechSeconds);
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * speechSeconds,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["words"] = double(words);
}

// The audio arrives at its real pace; only the time from finish() to the final text is measured.
void BM_FinishToFinalText(benchmark::State& state) {
    const auto& blocks = utterance();
    const auto blockTime = std::chrono::duration<double>(double(blockFrames) / 48000.0);
    for (auto _ : state) {
        PocketSphinxLiveTranscriber engine(QStringLiteral("en_US"), {}, options());
        QCoro::waitFor(startEngine(engine));
        auto next = std::chrono::steady_clock::now();
        for (const auto& block : blocks) {
            engine.append(block);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
            std::this_thread::sleep_until(next);
        }
        const auto begin = std::chrono::steady_clock::now();
        const QString text = QCoro::waitFor(engine.finish());
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

BENCHMARK(BM_RealTimeFactor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FinishToFinalText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
