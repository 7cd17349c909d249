#pragma once

#include "whisper/Decoding.h"
#include "whisper/HalfPrecision.h"
#include "whisper/LargeMemory.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace whisper {

class Model;
struct AudioFeatures;

// The decoding state of one transcription of one window: the self-attention key/value cache and the
// cross-attention keys/values of the window's audio, computed once here. Sessions share the immutable model,
// so several may run at once on different threads; one session is used by one thread at a time.
class DecoderSession {
public:
    DecoderSession(std::shared_ptr<const Model> model, const AudioFeatures& audio);
    ~DecoderSession();
    DecoderSession(const DecoderSession&) = delete;
    DecoderSession& operator=(const DecoderSession&) = delete;

    // Feeds tokens at the next positions and returns the logits after the last of them ([vocab]); the span
    // stays valid until the next call. Throws whisper::Error for an unknown token or past the last position.
    std::span<const float> step(std::span<const int> tokens);

    // Tokens fed so far.
    int position() const { return position_; }
    // Forgets everything after the first `position` tokens (for restarting from a prompt).
    void rewind(int position);

private:
    std::shared_ptr<const Model> model_;
    int position_ = 0;
    struct LayerCache {
        const float* crossK = nullptr; // fp32, or
        const float* crossV = nullptr;
        const uint16_t* crossHalfK = nullptr; // 16 bits when the model's decoder is
        const uint16_t* crossHalfV = nullptr;
        Storage crossStorage = Storage::f32;
        float* selfK = nullptr;
        float* selfV = nullptr;
    };
    // Uninitialised blocks for all layers: only rows already written are ever read, and zeroing (and
    // faulting in) 100 MB per window would cost as much as computing it. The cross-attention keys and
    // values, read whole by every step, are in 16 bits when the decoder's weights are, in large pages taken
    // from the model's scratch memory, so that the next window reuses them.
    std::unique_ptr<float[]> cache_;
    ScratchMemory::Block crossHalf_;
    std::vector<LayerCache> layers_;
    int audioPositions_ = 0;
    std::vector<float> logits_;
};

// The model's decoder as a LogitSource over one window's audio.
class ModelLogits : public LogitSource {
public:
    ModelLogits(std::shared_ptr<const Model> model, const AudioFeatures& audio);
    ~ModelLogits() override;
    std::span<const float> step(std::span<const int> tokens) override;
    int position() const override;
    void rewind(int position) override;
    int capacity() const override;

private:
    std::unique_ptr<DecoderSession> session_;
    int capacity_;
};

} // namespace whisper
