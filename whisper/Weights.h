#pragma once

#include "whisper/Config.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace whisper {

class SafeTensors;

// y = x W^T + b, W row-major [out, in]. bias may be null (the attention key projections have none).
struct Linear {
    const float* weight = nullptr;
    const float* bias = nullptr;
    int out = 0;
    int in = 0;
};

struct LayerNorm {
    const float* weight = nullptr;
    const float* bias = nullptr;
};

struct Attention {
    Linear q, k, v, o;
};

struct EncoderLayer {
    LayerNorm attnNorm;
    Attention attn;
    LayerNorm mlpNorm;
    Linear fc1, fc2;
};

struct DecoderLayer {
    LayerNorm selfNorm;
    Attention self;
    LayerNorm crossNorm;
    Attention cross;
    LayerNorm mlpNorm;
    Linear fc1, fc2;
};

// All weights of a checkpoint as fp32, immutable after load. F32 tensors are used in place in the memory map;
// F16 and BF16 tensors are converted once into memory of our own.
struct Weights {
    Linear conv1;                            // [d, nMels * 3] viewed as a matrix over (channel, tap)
    Linear conv2;                            // [d, d * 3]
    const float* encoderPositions = nullptr; // [maxSourcePositions, d]
    std::vector<EncoderLayer> encoderLayers;
    LayerNorm encoderNorm;
    const float* tokenEmbedding = nullptr;   // [vocab, d]
    const float* decoderPositions = nullptr; // [maxTargetPositions, d]
    std::vector<DecoderLayer> decoderLayers;
    LayerNorm decoderNorm;
    Linear logits; // the output projection, tied to the token embedding unless stored apart

    // Bytes of fp32 weights the model uses (mapped or converted).
    std::size_t bytes = 0;

    static std::unique_ptr<Weights> load(const std::filesystem::path& file, const ModelConfig& config);
    ~Weights();

private:
    Weights();
    std::unique_ptr<SafeTensors> file_;
    std::vector<std::unique_ptr<float[]>> converted_;
    friend class WeightsLoader;
};

} // namespace whisper
