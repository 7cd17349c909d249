#pragma once

// A loaded Whisper model as the engine uses it: transcribe samples, transcribe a file, and the completed
// fraction of the running transcription. Any number of transcriptions may run on one pipeline at once.

#include "whisper/Whisper.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace talvo {

class WhisperPipeline {
public:
    virtual ~WhisperPipeline() = default;

    /// 16 kHz mono samples. Throws on failure; the exception's text is the library's message.
    virtual std::vector<whisper::TranscriptionResult> transcribe(std::span<const float> samples,
                                                                 const whisper::DecodingOptions& options) = 0;
    /// Any audio or video file that the audio reader opens. Throws AudioError when it cannot be read.
    virtual std::vector<whisper::TranscriptionResult>
    transcribeFile(const QString& path, const whisper::DecodingOptions& options) = 0;
    /// From 0 to 1: how much of the audio of the latest transcription has been decoded.
    virtual double progress() const = 0;

    /// The pipeline of the Whisper library (WhisperLibraryPipeline.cpp) over a model folder and a
    /// tokenizer folder; reads only those folders. Throws whisper::Error when the model or tokenizer cannot be loaded.
    static std::shared_ptr<WhisperPipeline> load(const QString& modelFolder, const QString& tokenizerFolder);
    /// The pipeline over a transcriber loaded elsewhere (with other options, or shared).
    static std::shared_ptr<WhisperPipeline> over(std::shared_ptr<whisper::Transcriber> transcriber);
};

} // namespace talvo
