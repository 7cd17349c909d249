#pragma once

// The live engine on a streaming speech analyser. Blocks are converted to the analyser's best format and
// queued in its input stream; results come back as finished text and a still-changing (volatile) tail,
// kept apart and reported joined through the partial callback. finish() ends the input, lets the analyser
// finalise, waits at most a few seconds (5 unless changed) for the results to end, and returns the
// joined text, so text that was not finalised in time is still delivered.
//
// Threads: start(), finish() and cancel() run on the caller's thread, which must run an event loop;
// append() runs on the audio-capture thread, converts and queues without waiting; results and the
// partial callback arrive on the analyser's thread.

#include "audio/BufferConverter.h"
#include "speech/LiveTranscriber.h"
#include "platform/SpeechAnalyzer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>

namespace talvo {

/// Joins two pieces of text: either one when the other is empty; as they are when whitespace already
/// meets at the join; else with one space.
QString joinTranscript(const QString& first, const QString& second);

/// The analyser's locale equivalent to `locale`. Throws SpeechError::unsupportedLanguage when it has none.
QCoro::Task<QString> analyzerLocale(SpeechAnalyzerPort& port, const QString& locale);

/// Installs the language assets a transcriber of `locale` needs, when they are missing. The port's
/// failures are passed on unchanged.
QCoro::Task<> installSpeechAssets(SpeechAnalyzerPort& port, const QString& locale);

class AnalyzerLiveTranscriber : public LiveTranscriber {
public:
    /// At most this many contextual strings are given to the analyser.
    static constexpr int maxContextualStrings = 100;

    AnalyzerLiveTranscriber(std::shared_ptr<SpeechAnalyzerPort> port, QString locale, QStringList vocabulary);
    /// Later results do nothing once the engine is gone.
    ~AnalyzerLiveTranscriber() override;

    QString locale() const { return m_locale; }
    QStringList vocabulary() const { return m_vocabulary; }
    void setFinishTimeout(std::chrono::milliseconds timeout) { m_finishTimeout = timeout; }

    /// Throws SpeechError::unsupportedLanguage (no equivalent locale), SpeechError::unavailable (no audio
    /// format), or the port's own errors from the asset installation or the analyser's start.
    QCoro::Task<> start(AudioFormat format, PartialHandler onPartial) override;
    void append(const AudioBlock& block) override;
    QCoro::Task<QString> finish() override;
    void cancel() override;

    /// The vocabulary as the analyser's context gets it: blank entries dropped, then the first 100.
    static QStringList contextualStrings(const QStringList& vocabulary);

private:
    struct State;
    std::shared_ptr<SpeechAnalyzerPort> m_port;
    QString m_locale;
    QStringList m_vocabulary;
    std::chrono::milliseconds m_finishTimeout{5000};

    std::unique_ptr<AnalyzerSession> m_session;
    AnalyzerSession* m_analyzer = nullptr; // set once start fully succeeded
    // Written once by start before blocks can use them; read by append on the capture thread.
    std::unique_ptr<BufferConverter> m_converterStorage;
    std::atomic<BufferConverter*> m_converter{nullptr};
    std::shared_ptr<AnalyzerInputStream> m_inputStorage;
    std::atomic<AnalyzerInputStream*> m_input{nullptr};
    std::shared_ptr<State> m_state;
};

} // namespace talvo
