#pragma once

// A loaded checkpoint and its numerical core, for the library's own use:
//
//   auto model = whisper::Model::load(folder);                 // immutable; share it between threads
//   auto mel = model->logMel(samples);                         // 16 kHz mono
//   auto audio = model->encode(mel, 0);                        // one 30 s window
//   whisper::DecoderSession session(model, audio);             // all decoding state of one transcription
//   auto logits = session.step(prompt);                        // then one token at a time
//   auto tokenizer = whisper::Tokenizer::load(tokenizerFolder); // ids <-> text
//
// A Model is never changed after load, so any number of sessions may run on it at once, each on its own
// thread. Failures throw whisper::Error.

#include "whisper/Config.h"
#include "whisper/Decoder.h"
#include "whisper/Encoder.h"
#include "whisper/Error.h"
#include "whisper/LogMel.h"
#include "whisper/Tokenizer.h"
#include "whisper/Whisper.h"

#include <filesystem>
#include <memory>
#include <span>

namespace whisper {

class ThreadPool;
class ScratchMemory;
struct Weights;

class Model {
public:
    // Reads config.json, generation_config.json and model.safetensors from the folder.
    static std::shared_ptr<const Model> load(const std::filesystem::path& folder,
                                             const Options& options = {});
    ~Model();

    const ModelConfig& config() const { return config_; }
    const GenerationConfig& generation() const { return generation_; }
    const Weights& weights() const { return *weights_; }
    ThreadPool& pool() const { return *pool_; }
    // Working memory kept between windows (the encoder's, a decoder session's cross-attention keys and
    // values); freed with the model or once unused for half a minute.
    ScratchMemory& scratch() const { return *scratch_; }
    int threads() const;

    // Log-mel spectrogram with the model's number of mel bins (see LogMel::compute).
    MelSpectrogram logMel(std::span<const float> samples) const;
    // Encoder output of the given 30 s window of a spectrogram.
    AudioFeatures encode(const MelSpectrogram& mel, int window = 0) const;

private:
    Model();
    ModelConfig config_;
    GenerationConfig generation_;
    std::unique_ptr<Weights> weights_;
    std::unique_ptr<LogMel> logMel_;
    std::unique_ptr<ThreadPool> pool_;
    std::unique_ptr<ScratchMemory> scratch_;
};

} // namespace whisper
