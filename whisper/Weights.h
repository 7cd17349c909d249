#pragma once

#include "whisper/Config.h"
#include "whisper/HalfPrecision.h"
#include "whisper/LargeMemory.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace whisper {

class SafeTensors;

// y = x W^T + b, W row-major [out, in]. bias may be null (the attention key projections have none). W is
// held either as fp32 (`weight`) or as 16-bit floats (`half`, in the format `storage` names).
struct Linear {
    const float* weight = nullptr;
    const uint16_t* half = nullptr;
    Storage storage = Storage::f32;
    const float* bias = nullptr;
    int out = 0;
    int in = 0;

    // Bytes of W and b, all read by one product.
    std::size_t bytes() const;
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

// All weights of a checkpoint, immutable after load. The encoder's and the norms' tensors are fp32: F32 tensors
// are used in place in the memory map, F16 and BF16 ones are widened once into memory of our own. The
// matrices a decoding step streams (its projections and the token embedding) are by default held in 16 bits,
// which halves what every step reads: F16 and BF16 tensors are copied as stored, F32 ones are rounded to f16
// once (to bf16 when a value lies beyond the f16 range). They are held together in large pages (see
// LargeMemory.h), one after the other in the order a step reads them.
struct Weights {
    Linear conv1;                            // [d, nMels * 3] viewed as a matrix over (channel, tap)
    Linear conv2;                            // [d, d * 3]
    const float* encoderPositions = nullptr; // [maxSourcePositions, d]
    std::vector<EncoderLayer> encoderLayers;
    LayerNorm encoderNorm;
    Linear tokenEmbedding;                   // [vocab, d], no bias
    const float* decoderPositions = nullptr; // [maxTargetPositions, d]
    std::vector<DecoderLayer> decoderLayers;
    LayerNorm decoderNorm;
    Linear logits; // the output projection, tied to the token embedding unless stored apart

    // Whether the decoder's matrices are in 16 bits; its sessions then keep the window's cross-attention keys
    // and values in 16 bits too.
    bool halfDecoder = false;
    // Bytes of weights the model uses (mapped or converted).
    std::size_t bytes = 0;
    // Bytes of weights one decoding step of one token reads: every decoder projection but the
    // cross-attention keys and values (computed once per window), and the output projection.
    std::size_t stepBytes() const;

    // halfDecoder: hold the decoder's streamed matrices in 16 bits (see above); false keeps them in fp32.
    static std::unique_ptr<Weights> load(const std::filesystem::path& file, const ModelConfig& config,
                                         bool halfDecoder = true);
    ~Weights();

private:
    Weights();
    std::unique_ptr<SafeTensors> file_;
    std::vector<std::unique_ptr<float[]>> converted_;
    std::vector<LargeArray<uint16_t>> narrowed_;
    friend class WeightsLoader;
};

} // namespace whisper
