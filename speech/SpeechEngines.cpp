/*
 * Decides which speech engine serves a dictation or a file and builds live engines, going only by
 * the functions held in a SpeechEngines. The real set is wired up once, with closures that look up
 * models, language and availability at each call, so a newly installed model counts from the next
 * question on. Warming up and building both go through the same live decision, so the classic
 * model is loaded ahead only where a dictation would use it. An unset function counts as a missing
 * engine or model.
 */
#include "speech/SpeechEngines.h"

#include "speech/AnalyzerLiveTranscriber.h"
#include "speech/PocketSphinxLiveTranscriber.h"
#include "speechmodels/ModelManager.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/WhisperLiveTranscriber.h"
#include "speech/WhisperEngine.h"
#include "model/Prefs.h"
#include "model/WhisperChoice.h"
#include "platform/SpeechAnalyzer.h"

namespace talvo {

// The closures hold models, whisper and prefs by reference but share ownership of the analyser, so
// only the first three have to be kept alive by the caller.
SpeechEngines SpeechEngines::over(ModelManager& models, WhisperEngine& whisper, const Prefs& prefs,
                                   std::shared_ptr<SpeechAnalyzerPort> analyzer) {
    SpeechEngines e;
    e.installedWhisperModel = [&models] { return models.firstInstalledModelID(); };
    e.decodingLanguage = [&prefs] { return prefs.whisperDecodingLanguage(); };
    e.analyzerAvailable = [analyzer] { return analyzer->isAvailable(); };
    e.classicModelPresent = [] {
        return PocketSphinxRecognizer::hasModel(PocketSphinxRecognizer::defaultModelFolder());
    };
    e.makeAnalyzer = [analyzer](const QString& locale, const QStringList& vocabulary) {
        return std::make_shared<AnalyzerLiveTranscriber>(analyzer, locale, vocabulary);
    };
    // Copies the two functions as they are now, so they must be assigned above; replacing them in
    // the result later does not change what this maker uses.
    e.makeClassic = [installed = e.installedWhisperModel, classic = e.classicModelPresent,
                     decoders = e.classicDecoders](
                        const QString& locale, const QStringList& vocabulary) {
        PocketSphinxLiveTranscriber::Options options = PocketSphinxLiveTranscriber::defaultOptions();
        options.makeRecognizer = [decoders](const ClassicRecognizer::Config& config) {
            return std::make_unique<PocketSphinxRecognizer>(config, decoders);
        };
        // Sets just the two functions that authorizeSpeech reads. If it comes to read another,
        // that one has to be set here too.
        options.authorize = [installed, classic] {
            SpeechEngines engines;
            engines.installedWhisperModel = installed;
            engines.classicModelPresent = classic;
            return authorizeSpeech(engines);
        };
        return std::make_shared<PocketSphinxLiveTranscriber>(locale, vocabulary, std::move(options));
    };
    e.makeWhisper = [&whisper](const std::optional<QString>& language) {
        return std::make_shared<WhisperLiveTranscriber>(language, whisper);
    };
    return e;
}

namespace {

bool hasWhisperModel(const SpeechEngines& engines) {
    if (!engines.installedWhisperModel)
        return false;
    const auto id = engines.installedWhisperModel();
    // An empty identifier counts as no model.
    return id && !id->isEmpty();
}

bool hasAnalyzer(const SpeechEngines& engines) {
    return engines.analyzerAvailable && engines.analyzerAvailable();
}

} // namespace

LiveEngine liveEngine(const SpeechEngines& engines, SpeechEngineChoice engine) {
    using enum SpeechEngineChoice;
    // The maker is tested along with the model: with a model installed but no makeWhisper, an
    // automatic choice moves on to the analyser and then to the classic engine.
    if (engines.makeWhisper && usesWhisper(engines, engine))
        return LiveEngine::whisper;
    if ((engine == automatic || engine == apple) && engines.makeAnalyzer && hasAnalyzer(engines))
        return LiveEngine::analyzer;
    return LiveEngine::classic;
}

ClassicRecognizer::Config classicLiveConfig() {
    ClassicRecognizer::Config config;
    // Taken from the same default options that makeClassic starts from, so the warm-up and a
    // dictation name the same folder.
    config.modelFolder = PocketSphinxLiveTranscriber::defaultOptions().modelFolder;
    return config;
}

void warmUpClassic(const SpeechEngines& engines, SpeechEngineChoice engine) {
    if (liveEngine(engines, engine) == LiveEngine::classic && engines.classicModelPresent &&
        engines.classicModelPresent())
        engines.classicDecoders.warmUp(classicLiveConfig());
}

std::shared_ptr<LiveTranscriber> makeLiveTranscriber(const SpeechEngines& engines, SpeechEngineChoice engine,
                                                     const QString& locale, const QStringList& vocabulary) {
    switch (liveEngine(engines, engine)) {
    case LiveEngine::whisper:
        // Called without a check because liveEngine answers whisper or analyzer only when that
        // maker is set. The language is read here, once for each dictation.
        return engines.makeWhisper(engines.whisperLanguage());
    case LiveEngine::analyzer:
        return engines.makeAnalyzer(locale, vocabulary);
    case LiveEngine::classic:
        break;
    }
    if (engines.makeClassic)
        return engines.makeClassic(locale, vocabulary);
    // Reached when no classic maker is set; this transcriber is not handed the shared
    // classicDecoders.
    return std::make_shared<PocketSphinxLiveTranscriber>(locale, vocabulary);
}

bool usesWhisper(const SpeechEngines& engines, SpeechEngineChoice engine) {
    return choiceUsesWhisper(engine, [&] { return hasWhisperModel(engines); });
}

bool usesSpeechAnalyzer(const SpeechEngines& engines, SpeechEngineChoice engine) {
    // With the choice whisper, no model and an analyser present, this is true while liveEngine
    // answers classic.
    return !usesWhisper(engines, engine) && engine != SpeechEngineChoice::classic && hasAnalyzer(engines);
}

bool authorizeSpeech(const SpeechEngines& engines) {
    return (engines.classicModelPresent && engines.classicModelPresent()) || hasWhisperModel(engines);
}

} // namespace talvo
