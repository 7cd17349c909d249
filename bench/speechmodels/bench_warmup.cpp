// The Whisper warm-up: how long start-up takes to have the engine hold an installed model, and how long
// the first dictation's start then takes, with and without that warm-up.
//
// The model has whisper-small's dimensions and random weights (fp32, about 1 GB; generated once by
// bench/whisper/make_bench_model.py into this benchmark's build folder) and is installed as an install
// leaves it. Each iteration makes a fresh model manager and engine wired as the program wires them (the
// engine attached to the manager), so every load reads the checkpoint anew.
//   start_to_model_held: the manager's warm-up, as start-up runs it, until the engine holds the model.
//   first_dictation_start/cold: a Whisper dictation's start on an engine nobody warmed.
//   first_dictation_start/warm: the same start once the warm-up has finished.
// The classic engine's warm-up, over the installed PocketSphinx model, each iteration with decoders of its own:
//   classic_start_to_decoder_free: the start-up warm-up until its decoder is loaded and free.
//   classic_first_dictation_start/warm:0 a classic dictation's start with nothing loaded ahead (its own load);
//     warm:1 once the warm-up has finished; warm:2 at once after start-up began the warm-up (the dictation
//     waits for that load instead of making a second one).

#include "speechmodels/ModelManager.h"
#include "speech/WhisperEngine.h"
#include "speech/WhisperLiveTranscriber.h"
#include "speech/SpeechEngines.h"
#include "speech/PocketSphinxLiveTranscriber.h"
#include "speech/PocketSphinxRecognizer.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace talvo;

namespace {

const QString benchDir = QStringLiteral(BENCH_MODELS_DIR);
const QString makers = QStringLiteral(TALVO_SOURCE_DIR "/bench/whisper/");

void generate(const QString& file, const QString& maker, const QString& folder) {
    if (QFile::exists(file))
        return;
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {makers + maker, folder}) != 0)
        throw std::runtime_error("cannot run " + maker.toStdString());
}

// A models folder holding the small catalogue model as an install leaves it (files linked, not copied).
struct Installed {
    QTemporaryDir dir;
    QString models = dir.filePath(QStringLiteral("Models"));
    ModelManager::Model small = ModelManager::catalog().first();

    Installed() {
        const QString weights = benchDir + QStringLiteral("/small-random");
        const QString tokenizer = benchDir + QStringLiteral("/small-tokenizer");
        generate(weights + QStringLiteral("/model.safetensors"), QStringLiteral("make_bench_model.py"), weights);
        generate(tokenizer + QStringLiteral("/tokenizer.json"), QStringLiteral("make_bench_tokenizer.py"),
                 tokenizer);
        const QString folder = models + QLatin1Char('/') + small.id;
        const QString tokenizerFolder = models + QStringLiteral("/tokenizer/models/") + small.tokenizer;
        QDir().mkpath(folder);
        QDir().mkpath(tokenizerFolder);
        for (const char* name : {"config.json", "generation_config.json", "model.safetensors"})
            QFile::link(weights + QLatin1Char('/') + QLatin1String(name), folder + QLatin1Char('/') + QLatin1String(name));
        QFile::link(tokenizer + QStringLiteral("/tokenizer.json"), tokenizerFolder + QStringLiteral("/tokenizer.json"));
        QFile marker(folder + QStringLiteral("/.complete"));
        if (!marker.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the marker");
    }
};

Installed& installed() {
    static Installed models;
    return models;
}

// A manager and an engine over the installed models, the engine attached as the program attaches it.
struct Program {
    UserDefaults defaults;
    Prefs prefs;
    ModelManager manager;
    WhisperEngine engine;

    explicit Program(const Installed& models)
        : defaults(models.dir.filePath(QStringLiteral("Talvo.json"))), prefs(defaults, QStringLiteral("en_US")),
          manager(models.models, prefs, QUrl(QStringLiteral("http://127.0.0.1:9"))),
          engine(enginesModels(manager)) {
        manager.setEngine(&engine);
    }

    static WhisperEngine::Models enginesModels(ModelManager& manager) {
        WhisperEngine::Models m;
        m.currentModelID = [&manager] { return manager.firstInstalledModelID(); };
        m.modelFolder = [&manager](const QString& id) { return manager.modelFolder(id); };
        m.tokenizerFolder = [&manager](const QString&) {
            return manager.tokenizerFolder() + QStringLiteral("/models/") +
                   ModelManager::catalog().first().tokenizer;
        };
        return m;
    }
};

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void startToModelHeld(benchmark::State& state) {
    Installed& models = installed();
    for (auto _ : state) {
        Program program(models);
        const auto started = std::chrono::steady_clock::now();
        program.manager.prewarm();
        if (!QTest::qWaitFor([&] { return program.engine.isLoaded(); }, 600000))
            state.SkipWithError("the engine never held the model");
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - started));
    }
}

void firstDictationStart(benchmark::State& state) {
    const bool warmed = state.range(0) != 0;
    Installed& models = installed();
    for (auto _ : state) {
        Program program(models);
        if (warmed) {
            program.manager.prewarm();
            if (!QTest::qWaitFor([&] { return program.engine.isLoaded(); }, 600000))
                state.SkipWithError("the warm-up never finished");
        }
        WhisperLiveTranscriber dictation(std::nullopt, program.engine);
        const auto started = std::chrono::steady_clock::now();
        QCoro::waitFor(dictation.start(AudioFormat{48000, 1}, {}));
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - started));
    }
}

void classicStartToDecoderFree(benchmark::State& state) {
    for (auto _ : state) {
        const PocketSphinxDecoders decoders;
        const auto started = std::chrono::steady_clock::now();
        decoders.warmUp(classicLiveConfig());
        if (!decoders.waitForWarmUps(std::chrono::minutes(10)) || decoders.freeCount(classicLiveConfig()) != 1)
            state.SkipWithError("the warm-up never loaded the decoder");
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - started));
    }
}

void classicFirstDictationStart(benchmark::State& state) {
    const auto warm = state.range(0);
    for (auto _ : state) {
        const PocketSphinxDecoders decoders;
        if (warm != 0)
            decoders.warmUp(classicLiveConfig());
        if (warm == 1 && !decoders.waitForWarmUps(std::chrono::minutes(10)))
            state.SkipWithError("the warm-up never finished");
        PocketSphinxLiveTranscriber::Options options = PocketSphinxLiveTranscriber::defaultOptions();
        options.makeRecognizer = [decoders](const ClassicRecognizer::Config& config) {
            return std::make_unique<PocketSphinxRecognizer>(config, decoders);
        };
        PocketSphinxLiveTranscriber dictation(QStringLiteral("en_US"), {}, options);
        const auto started = std::chrono::steady_clock::now();
        QCoro::waitFor(dictation.start(AudioFormat{48000, 1}, {}));
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - started));
        state.counters["loads"] = decoders.loadCount();
        dictation.cancel();
    }
}

} // namespace

BENCHMARK(classicStartToDecoderFree)
    ->Name("classic_start_to_decoder_free")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(classicFirstDictationStart)
    ->Name("classic_first_dictation_start")
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(startToModelHeld)->Name("start_to_model_held")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(firstDictationStart)
    ->Name("first_dictation_start")
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
