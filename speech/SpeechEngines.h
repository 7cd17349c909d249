#pragma once

// Which speech engine serves a dictation or a file, and the speech-recognition permission.
//
// Live dictation, first match wins: Whisper when the choice is automatic or whisper and a Whisper model
// is installed; else the speech analyser when the choice is automatic or apple and this system has one;
// else the classic engine. Files differ in one case: whisper without a model goes to the analyser where
// there is one (the classic engine otherwise).
//
// Everything here reads only the settings and the model folders. Main thread only.

#include "speech/LiveTranscriber.h"
#include "speech/PocketSphinxRecognizer.h"
#include "model/SpeechEngineChoice.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class ModelManager;
class Prefs;
class SpeechAnalyzerPort;
class WhisperEngine;

/// What the engine choice reads, and how it makes each engine. app/ makes the program's (`over()`);
/// tests build their own.
struct SpeechEngines {
    using MakeWhisper =
        std::function<std::shared_ptr<LiveTranscriber>(const std::optional<QString>& language)>;
    using MakeEngine =
        std::function<std::shared_ptr<LiveTranscriber>(const QString& locale, const QStringList& vocabulary)>;

    /// The Whisper model to use, none when no model is installed.
    std::function<std::optional<QString>()> installedWhisperModel;
    /// The language Whisper is told to use, none to let it detect the language; asked at the start of
    /// every dictation and file. None when unset.
    std::function<std::optional<QString>()> decodingLanguage;
    /// Whether this system has the speech analyser (never on Linux).
    std::function<bool()> analyzerAvailable;
    /// Whether a model of the classic recogniser is present.
    std::function<bool()> classicModelPresent;
    /// The classic recogniser's loaded decoders, shared by dictations and file transcriptions.
    PocketSphinxDecoders classicDecoders;

    /// Set by the Whisper engine when it is part of the program; without it, a Whisper choice falls
    /// through to the next engine.
    MakeWhisper makeWhisper;
    MakeEngine makeAnalyzer;
    MakeEngine makeClassic;

    /// The program's engines: the models `models` installed, Whisper through `whisper`, the language
    /// from `prefs` (so a change there reaches the next session) and the analyser port. The arguments
    /// outlive the result and what it makes.
    static SpeechEngines over(ModelManager& models, WhisperEngine& whisper, const Prefs& prefs,
                              std::shared_ptr<SpeechAnalyzerPort> analyzer);

    /// The language Whisper is told to use now; none when it detects it.
    std::optional<QString> whisperLanguage() const { return decodingLanguage ? decodingLanguage() : std::nullopt; }
};

/// The kind of engine that serves a dictation.
enum class LiveEngine { whisper, analyzer, classic };
LiveEngine liveEngine(const SpeechEngines& engines, SpeechEngineChoice engine);

/// What the classic engine of a dictation loads (its vocabulary aside).
ClassicRecognizer::Config classicLiveConfig();

/// Loads the classic model ahead when it serves dictations and is present, so the first dictation does
/// not wait for it. Returns at once.
void warmUpClassic(const SpeechEngines& engines, SpeechEngineChoice engine);

/// A new, not yet started engine for one dictation. Never fails.
std::shared_ptr<LiveTranscriber> makeLiveTranscriber(const SpeechEngines& engines, SpeechEngineChoice engine,
                                                     const QString& locale, const QStringList& vocabulary);

/// Whether files are transcribed with Whisper: the choice is automatic or whisper and a model is installed.
bool usesWhisper(const SpeechEngines& engines, SpeechEngineChoice engine);
/// Whether files are transcribed with the speech analyser: not with Whisper, the choice is not classic,
/// and this system has the analyser.
bool usesSpeechAnalyzer(const SpeechEngines& engines, SpeechEngineChoice engine);

/// Whether speech may be recognised. On this system that means a speech model is present: the classic
/// recogniser's or an installed Whisper model. Never prompts.
bool authorizeSpeech(const SpeechEngines& engines);

} // namespace talvo
