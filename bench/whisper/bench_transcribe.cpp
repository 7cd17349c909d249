// Whole transcriptions with whisper-small's dimensions and random weights, next to PyTorch doing the same
// work.
//
// transcribeSamples of 2, 5 and 10 s (one full 30 s encoder window each) and transcribeFile of 120 s, both
// through WhisperEngine. Random weights decode arbitrary tokens, so the work differs from a real model's:
// the counters say how many windows and decoder steps (fallbacks included) the run took, and the PyTorch
// reference (torch_reference.py, same thread count) is timed on exactly that many encoder windows and
// cached decoder steps in the same iteration (its step time measured on 32 steps and scaled to the step
// count). Real time is ours; torch_s, ratio and rtf are counters.
// TALVO_BENCH_THREADS sets the thread count (default 4).

#include "bench/LoadAverage.h"
#include "speech/WhisperEngine.h"
#include "whisper/Model.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

// The script folder ends in a slash because generate and Torch append a bare file name to it; the
// other folders have none, so what is appended to them starts with one.
const QString benchDir = QStringLiteral(BENCH_WHISPER_DIR);
const QString modelDir = benchDir + QStringLiteral("/small-random");
const QString tokenizerDir = benchDir + QStringLiteral("/small-tokenizer");
const QString script = QStringLiteral(TALVO_SOURCE_DIR "/bench/whisper/");

// An unset or non-numeric variable reads as 0, so it gives 4, as do zero and negative values. The
// Transcriber and the Python process both get this count, which keeps the comparison even.
int threadCount() {
    const int n = qEnvironmentVariableIntValue("TALVO_BENCH_THREADS");
    return n > 0 ? n : 4;
}

// Only the presence of `file` is checked, so after a change to a maker script the old output stays
// in use until it is deleted. The call blocks until Python ends, and a failed start or a crash
// also gives a non-zero result and throws.
void generate(const QString& file, const QString& maker, const QString& folder) {
    if (QFile::exists(file))
        return;
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {script + maker, folder}) != 0)
        throw std::runtime_error("cannot run " + maker.toStdString());
}

// Speech-like test audio: chirps of 4 to 9 s with pauses of 0.6 s between them.
std::vector<float> testAudio(double seconds) {
    std::vector<float> out(std::size_t(seconds * whisper::sampleRate));
    double phrase = 0, length = 4;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / whisper::sampleRate;
        // Each phrase's length derives from its start time, so the same duration gives the same
        // samples on every call. The first phrase lasts 4 s, the second starts just after 4.6 s,
        // and 4.6 * 7.3 = 33.58 leaves 3.58 over fives, making it about 7.58 s long.
        if (t - phrase > length + 0.6) {
            phrase = t;
            length = 4 + std::fmod(t * 7.3, 5.0);
        }
        // The phase restarts at zero with each phrase, and its frequency is 150 + 180 * local Hz:
        // 150 Hz at the start, 870 Hz after 4 s.
        const double local = t - phrase;
        out[i] = local < length
                     ? float(0.3 * std::sin(2 * std::numbers::pi * (150 * local + 90 * local * local)))
                     : 0.0f;
    }
    return out;
}

// Writes mono 16-bit PCM. The header states 16000 Hz whatever the samples hold, so
// whisper::sampleRate, at which testAudio makes them, has to agree with it.
void writeWav(const QString& path, const std::vector<float>& samples) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    // Writes the low byte first whatever the host's byte order: 16000 (0x3E80) in four bytes
    // becomes 80 3E 00 00.
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            f.putChar(char((v >> (8 * i)) & 0xFF));
    };
    // Two bytes per sample. The RIFF size is 36 more, the header bytes that follow the size field
    // itself: 120 s at 16000 Hz is 3,840,000 bytes of data and a stated size of 3,840,036.
    const uint32_t data = uint32_t(samples.size() * 2);
    f.write("RIFF");
    le(36 + data, 4);
    f.write("WAVEfmt ");
    le(16, 4), le(1, 2), le(1, 2), le(16000, 4), le(32000, 4), le(2, 2), le(16, 2);
    f.write("data");
    le(data, 4);
    // Clamping comes before scaling, so a sample beyond full scale cannot wrap round in 16 bits.
    // The casts keep the two's complement pattern of negative values: -0.3 becomes -9830, stored
    // as 0xD99A.
    for (float v : samples)
        le(uint32_t(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)))), 2);
}

// The PyTorch reference over pipes: "encode MEL OUT" and "decode AUDIO STEPS TOKEN", each answering its time.
class Torch {
public:
    Torch() {
        // The limits must be in the environment before the process starts, since it receives its
        // copy then.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"})
            env.insert(QString::fromLatin1(name), QString::number(threadCount()));
        m_process.setProcessEnvironment(env);
        // Python's error output goes to the benchmark's own, so only standard output is parsed for
        // answers.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), {script + QStringLiteral("torch_reference.py"),
                                                             modelDir, QString::number(threadCount())});
        if (line() != "ready")
            throw std::runtime_error("the PyTorch reference did not start");
    }
    // Closing the pipe gives the child end of input; it then has up to 30 s to finish.
    ~Torch() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
    }
    // Strictly one command, then one answer line: "ok 1.25" returns 1.25, and further words are
    // ignored. Anything else throws, including the empty line that stands for a timeout or an
    // ended process.
    double ask(const QString& command) {
        m_process.write((command + QLatin1Char('\n')).toUtf8());
        const QList<QByteArray> words = line().split(' ');
        if (words.size() < 2 || words[0] != "ok")
            throw std::runtime_error("the PyTorch reference failed: " + command.toStdString());
        return words[1].toDouble();
    }

private:
    // One wait may bring only part of a line, hence the loop. Each wait lasts at most ten minutes.
    QByteArray line() {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(600000))
                return {};
        return m_process.readLine().trimmed();
    }
    QProcess m_process;
};

// Holds one loaded Transcriber used in two ways: through the engine for the timed runs, and
// directly in torchFor to count their work.
struct Setup {
    std::shared_ptr<whisper::Transcriber> transcriber;
    std::unique_ptr<talvo::WhisperEngine> engine;
    std::unique_ptr<Torch> torch;
    QString melFile = benchDir + QStringLiteral("/transcribe-mel.f32");
    QString audioFile = benchDir + QStringLiteral("/transcribe-audio.f32");
    QString torchOut = benchDir + QStringLiteral("/transcribe-torch.f32");
    QString wavFile = benchDir + QStringLiteral("/speech-120s.wav");

    Setup() {
        generate(modelDir + QStringLiteral("/model.safetensors"), QStringLiteral("make_bench_model.py"),
                 modelDir);
        generate(tokenizerDir + QStringLiteral("/tokenizer.json"), QStringLiteral("make_bench_tokenizer.py"),
                 tokenizerDir);
        transcriber = whisper::Transcriber::load(modelDir.toStdString(), tokenizerDir.toStdString(),
                                                 whisper::Options{threadCount()});
        talvo::WhisperEngine::Models models;
        // The engine is given fixed folders, and its loader returns the ready pipeline whatever it
        // is asked for, so both routes run on the same weights.
        models.currentModelID = [] { return std::optional<QString>(QStringLiteral("small")); };
        models.modelFolder = [](const QString&) { return modelDir; };
        models.tokenizerFolder = [](const QString&) { return tokenizerDir; };
        auto pipe = talvo::WhisperPipeline::over(transcriber);
        engine = std::make_unique<talvo::WhisperEngine>(
            models, [pipe](const QString&, const QString&) { return pipe; });
        // Loading is waited for here, to keep it out of the first timed run.
        QCoro::waitFor(engine->ensureLoaded());

        // One 30 s window stands in for every window PyTorch is timed on: its encoder reads the
        // mel file, its decoder our encoder's output.
        const auto samples = testAudio(30);
        const auto mel = transcriber->model().logMel(samples);
        const auto audio = transcriber->model().encode(mel, 0);
        write(melFile, mel.data);
        write(audioFile, audio.data);
        writeWav(wavFile, testAudio(120));
        torch = std::make_unique<Torch>();
    }
    // Raw floats in the host's byte order without a header, so the reader has to know the shape.
    static void write(const QString& path, const std::vector<float>& data) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + path.toStdString());
        f.write(reinterpret_cast<const char*>(data.data()), qint64(data.size() * sizeof(float)));
    }

    // PyTorch on the same windows and decoder steps as a transcription of `samples` takes here.
    struct Work {
        int windows = 0;
        int steps = 0;
        double torchSeconds = 0;
    };
    // Transcribes once more, untimed, to learn the counts, so `options` must match those of the
    // timed run. A window of 96 steps adds one encoder time and three times the 32-step decoding
    // time.
    Work torchFor(const std::vector<float>& samples, const whisper::DecodingOptions& options) {
        Work work;
        for (const auto& result : transcriber->transcribe(samples, options)) {
            for (const auto& window : result.windows) {
                ++work.windows;
                work.steps += window.decoderSteps;
                work.torchSeconds += torch->ask(QStringLiteral("encode %1 %2").arg(melFile, torchOut));
                // The reference's Python steps are slow: time 32 cached steps of one session and scale that
                // to the window's steps.
                work.torchSeconds += torch->ask(QStringLiteral("decode %1 32 50258").arg(audioFile)) *
                                     double(window.decoderSteps) / 32.0;
            }
        }
        return work;
    }
};

// Built on the first call, which main makes before any benchmark runs.
Setup& setup() {
    static Setup s;
    return s;
}

// `ours` is a sum over iterations while `work` covers a single transcription, so only `ours` is
// divided. With 6 s over 2 iterations against 2 s for PyTorch, the ratio is 1.5; above 1 means
// ours is slower.
void report(benchmark::State& state, double ours, const Setup::Work& work, double audioSeconds) {
    const double n = double(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["torch_s"] = work.torchSeconds;
    state.counters["ratio"] = ours / n / work.torchSeconds;
    state.counters["windows"] = work.windows;
    state.counters["decoder_steps"] = work.steps;
    state.counters["rtf"] = ours / n / audioSeconds;
    state.counters["torch_rtf"] = work.torchSeconds / audioSeconds;
}

void BM_TranscribeSamples(benchmark::State& state) {
    auto& s = setup();
    const double seconds = double(state.range(0));
    const auto all = testAudio(seconds);
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = QCoro::waitFor(s.engine->transcribeSamples(all, std::nullopt));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(result.text.size());
        state.SetIterationTime(took);
        ours += took;
    }
    // Called after the loop, so neither the counting pass nor PyTorch enters our time.
    report(state, ours, s.torchFor(all, talvo::WhisperEngine::decodingOptions(std::nullopt, false)), seconds);
}

void BM_TranscribeFile120(benchmark::State& state) {
    auto& s = setup();
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto segments =
            QCoro::waitFor(s.engine->transcribeFile(s.wavFile, std::nullopt, std::nullopt, {}));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(segments.size());
        state.SetIterationTime(took);
        ours += took;
    }
    // The same samples as in the WAV file, apart from its rounding to 16 bits. The options are
    // asked for with true here, and with false for samples.
    report(state, ours, s.torchFor(testAudio(120), talvo::WhisperEngine::decodingOptions(std::nullopt, true)),
           120);
}

// Manual time makes the library report what SetIterationTime was given.
BENCHMARK(BM_TranscribeSamples)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranscribeFile120)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must exist before setup, which runs processes and waits on a coroutine.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("threads", std::to_string(threadCount()));
    benchmark::AddCustomContext("openblas_config", openblas_get_config());
    setup();
    talvo::bench::runSpecifiedBenchmarksNotingLoad();
    benchmark::Shutdown();
    return 0;
}
