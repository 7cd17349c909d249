#pragma once

// The classic live engine, over PocketSphinx. The engine choice "classic" picks it; so do "apple" and
// "automatic" (stored values that settings files keep), since this system has no speech analyser, and
// "whisper" while no Whisper model is installed. Blocks go, converted to 16 kHz mono, to a recogniser on the engine's own
// thread, which reports each new best text through the partial callback; finish() returns the final
// text, waiting at most a few seconds (5 unless changed) for the recogniser to deliver it. Those seconds
// start again whenever the recogniser has heard another block: on a slow or busy machine it may still
// be working through audio queued before the end, and what it has yet to hear is the user's speech.
// Only a recogniser that stops moving is cut off, with the text so far.
//
// Threads: start(), finish() and cancel() run on the caller's thread, which must run an event loop.
// append() only queues the block; conversion and recognition run on the recognition thread, which also
// calls the partial callback. The first of final result, recognition error, cancel or time-out ends
// recognition; every finish() call, also several at once, then gets the same text.

#include "speech/ClassicRecognizer.h"
#include "speech/LiveTranscriber.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace talvo {

class PocketSphinxLiveTranscriber : public LiveTranscriber {
public:
    /// At most this many vocabulary entries are passed to the recogniser.
    static constexpr int maxVocabulary = 100;

    struct Options {
        /// Where the recogniser's model is; the installed one unless changed.
        QString modelFolder;
        /// A JSGF grammar that restricts what can be recognised; none by default.
        QString grammar;
        /// Makes the recogniser; PocketSphinx unless changed.
        ClassicRecognizer::Factory makeRecognizer;
        /// Whether speech recognition is allowed (unless changed: the installed model is present).
        std::function<bool()> authorize;
        /// Whether the model folder holds a usable model (PocketSphinx's check unless changed).
        std::function<bool(const QString& folder)> hasModel;
        std::chrono::milliseconds finishTimeout{5000};
    };

    /// The defaults: the installed PocketSphinx model and the system's authorisation.
    static Options defaultOptions();

    PocketSphinxLiveTranscriber(QString locale, QStringList vocabulary, Options options = defaultOptions());
    /// Further results and a pending time-out do nothing once the engine is gone.
    ~PocketSphinxLiveTranscriber() override;

    QString locale() const { return m_locale; }
    QStringList vocabulary() const { return m_vocabulary; }

    /// Throws SpeechError: notAuthorized, unsupportedLanguage (only English can be recognised),
    /// onDeviceUnavailable (no model) or unavailable (the recogniser cannot be made). `format` is not
    /// used: every block carries its own.
    QCoro::Task<> start(AudioFormat format, PartialHandler onPartial) override;
    void append(const AudioBlock& block) override;
    QCoro::Task<QString> finish() override;
    void cancel() override;
    bool isLoadingModel() const override;

private:
    struct State;
    QString m_locale;
    QStringList m_vocabulary;
    Options m_options;
    std::shared_ptr<State> m_state;
};

} // namespace talvo
