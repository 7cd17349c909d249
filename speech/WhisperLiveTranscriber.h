#pragma once

// The Whisper live engine. It does not recognise while the user speaks: it collects the microphone audio
// as 16 kHz mono and transcribes all of it once, when the dictation finishes. It never reports partial
// text. After finish() it tells the language the engine detected.

#include "speech/LiveTranscriber.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace talvo {

class BufferConverter;
class WhisperEngine;

class WhisperLiveTranscriber : public LiveTranscriber {
public:
    /// Less audio than this (just over a third of a second) is not transcribed.
    static constexpr std::size_t minimumSamples = 5334;

    /// `language` none: the engine detects it.
    WhisperLiveTranscriber(std::optional<QString> language, WhisperEngine& engine);
    ~WhisperLiveTranscriber() override;

    /// Prepares the conversion from `format` and loads the model. Throws SpeechError::unavailable when the
    /// audio cannot be converted or no model is installed, or the model's load error.
    QCoro::Task<> start(AudioFormat format, PartialHandler onPartial) override;
    /// Converts and keeps the block; blocks before start() are dropped.
    void append(const AudioBlock& block) override;
    /// Transcribes what was collected; the empty text for too little audio or when the engine fails.
    QCoro::Task<QString> finish() override;
    /// Discards the collected audio.
    void cancel() override;
    /// While start() waits for the engine to load the model.
    bool isLoadingModel() const override { return m_loading; }

    std::optional<QString> language() const { return m_language; }
    /// The language the engine detected, once finish() has transcribed something.
    std::optional<QString> detectedLanguage() const;

private:
    const std::optional<QString> m_language;
    WhisperEngine& m_engine;
    std::atomic<bool> m_loading{false};
    mutable std::mutex m_lock; // guards the fields below
    std::shared_ptr<BufferConverter> m_converter;
    std::vector<float> m_samples;
    std::optional<QString> m_detectedLanguage;
};

} // namespace talvo
