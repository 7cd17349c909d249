#pragma once

// A live speech engine: it turns the microphone blocks of one dictation into text. Engines are shared by
// reference (std::shared_ptr); one engine serves one session.
//
// Threads: start(), finish() and cancel() are called from one thread that runs an event loop (the
// session's). append() is called on the audio-capture thread, never concurrently with itself, and
// never blocks. The partial-text callback runs on whatever thread the engine recognises on; a consumer
// that updates the interface moves to the main thread itself.

#include "audio/AudioBlock.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace talvo {

class LiveTranscriber {
public:
    /// Receives the whole text recognised so far (never a delta) each time it changes.
    using PartialHandler = std::function<void(const QString& text)>;

    virtual ~LiveTranscriber() = default;

    /// Prepares recognition of blocks in `format` (the microphone's). Throws SpeechError (or another
    /// UserError) when the engine cannot run. Blocks that arrive before start completed are dropped, so
    /// callers connect the microphone once it has.
    virtual QCoro::Task<> start(AudioFormat format, PartialHandler onPartial) = 0;
    /// Hands one block of microphone audio to the engine.
    virtual void append(const AudioBlock& block) = 0;
    /// Ends the audio and returns the final text, possibly empty. Never fails.
    virtual QCoro::Task<QString> finish() = 0;
    /// Abandons recognition; the engine stops as soon as it can.
    virtual void cancel() = 0;
    /// Whether start() is still loading the engine's model: slow work that moves on, unlike a start that
    /// hangs. Any thread.
    virtual bool isLoadingModel() const { return false; }
};

} // namespace talvo
