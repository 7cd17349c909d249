/*
 * Decides which speech engine serves a choice and builds the live transcriber for it. The rules
 * work on a SpeechEngines value made of callbacks and a settings pointer, so they apply equally to
 * the program's own engines and to a set the caller supplies. The small predicates ask those
 * callbacks what is installed, and makeLiveTranscriber tries Whisper, then the analyser, then the
 * classic engine.
 */
#include "speech/LiveTranscriberFactory.h"

#include "speech/AnalyzerLiveTranscriber.h"
#include "speech/AppleSpeechLiveTranscriber.h"
#include "speechmodels/ModelManager.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/WhisperLiveTranscriber.h"
#include "model/UserDefaults.h"
#include "platform/SpeechAnalyzer.h"

namespace talvo {

// Built once on the first call, even when threads race for it, then shared by reference. The model
// callbacks ask again on each call instead of storing an answer here.
SpeechEngines& SpeechEngines::system() {
    static SpeechEngines engines = [] {
        SpeechEngines e;
        ModelManager* models = &ModelManager::shared();
        e.installedWhisperModel = [models] { return models->firstInstalledModelID(); };
        e.defaults = &UserDefaults::standard();
        // Both analyser callbacks hold this one port, so availability is asked of the same object
        // the transcribers are given.
        auto analyzer = systemSpeechAnalyzer();
        e.analyzerAvailable = [analyzer] { return analyzer->isAvailable(); };
        e.classicModelPresent = [] {
            return PocketSphinxRecognizer::hasModel(PocketSphinxRecognizer::defaultModelFolder());
        };
        e.makeAnalyzer = [analyzer](const QString& locale, const QStringList& vocabulary) {
            return std::make_shared<AnalyzerLiveTranscriber>(analyzer, locale, vocabulary);
        };
        e.makeClassic = [](const QString& locale, const QStringList& vocabulary) {
            return std::make_shared<AppleSpeechLiveTranscriber>(locale, vocabulary);
        };
        e.makeWhisper = [](const std::optional<QString>& language) {
            return std::make_shared<WhisperLiveTranscriber>(language);
        };
        return e;
    }();
    return engines;
}

// No value means that no language is fixed: missing settings, a value that is not a string and
// "auto" all end there.
std::optional<QString> SpeechEngines::whisperLanguage() const {
    if (!defaults)
        return std::nullopt;
    const QVariant value = defaults->value(QStringLiteral("whisperLanguage"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text == QLatin1String("auto"))
        return std::nullopt;
    return text;
}

namespace {

bool hasWhisperModel(const SpeechEngines& engines) {
    if (!engines.installedWhisperModel)
        return false;
    const auto id = engines.installedWhisperModel();
    return id && !id->isEmpty();
}

bool hasAnalyzer(const SpeechEngines& engines) {
    return engines.analyzerAvailable && engines.analyzerAvailable();
}

} // namespace

// An empty callback counts as an engine that is not there, so a partly filled SpeechEngines falls
// through to the next one. With no usable callback the classic engine is built directly.
std::shared_ptr<LiveTranscriber> makeLiveTranscriber(const SpeechEngines& engines, SpeechEngineChoice engine,
                                                     const QString& locale, const QStringList& vocabulary) {
    using enum SpeechEngineChoice;
    if (engines.makeWhisper && usesWhisper(engines, engine))
        return engines.makeWhisper(engines.whisperLanguage());
    if ((engine == automatic || engine == apple) && engines.makeAnalyzer && hasAnalyzer(engines))
        return engines.makeAnalyzer(locale, vocabulary);
    if (engines.makeClassic)
        return engines.makeClassic(locale, vocabulary);
    return std::make_shared<AppleSpeechLiveTranscriber>(locale, vocabulary);
}

std::shared_ptr<LiveTranscriber> makeLiveTranscriber(SpeechEngineChoice engine, const QString& locale,
                                                     const QStringList& vocabulary) {
    return makeLiveTranscriber(SpeechEngines::system(), engine, locale, vocabulary);
}

bool usesWhisper(const SpeechEngines& engines, SpeechEngineChoice engine) {
    return (engine == SpeechEngineChoice::automatic || engine == SpeechEngineChoice::whisper) &&
           hasWhisperModel(engines);
}

// Whisper is ruled out first, so this and usesWhisper do not both hold for one choice while the
// installed models stay the same.
bool usesSpeechAnalyzer(const SpeechEngines& engines, SpeechEngineChoice engine) {
    return !usesWhisper(engines, engine) && engine != SpeechEngineChoice::classic && hasAnalyzer(engines);
}

// One model of either kind is enough, so a true result does not tell which engine can run. The
// analyser's availability plays no part.
bool authorizeSpeech(const SpeechEngines& engines) {
    return (engines.classicModelPresent && engines.classicModelPresent()) || hasWhisperModel(engines);
}

bool authorizeSpeech() {
    return authorizeSpeech(SpeechEngines::system());
}

} // namespace talvo
