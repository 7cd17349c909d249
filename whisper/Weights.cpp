#include "whisper/Weights.h"

#include "whisper/Error.h"
#include "whisper/SafeTensors.h"

#include <cstdint>
#include <cstring>

namespace whisper {

Weights::Weights() = default;
Weights::~Weights() = default;

class WeightsLoader {
public:
    WeightsLoader(Weights& w, const ModelConfig& c) : w_(w), c_(c) {
        // Checkpoints saved from the bare model have no "model." prefix.
        if (!w_.file_->find("model.encoder.conv1.weight") && w_.file_->find("encoder.conv1.weight"))
            prefix_.clear();
    }

    void run() {
        const int d = c_.dModel;
        w_.conv1 = linear("encoder.conv1", d, c_.nMels * 3, true, {d, c_.nMels, 3});
        w_.conv2 = linear("encoder.conv2", d, d * 3, true, {d, d, 3});
        w_.encoderPositions = tensor("encoder.embed_positions.weight", {c_.maxSourcePositions, d});
        for (int i = 0; i < c_.encoderLayers; ++i) {
            const std::string p = "encoder.layers." + std::to_string(i);
            EncoderLayer layer;
            layer.attnNorm = norm(p + ".self_attn_layer_norm");
            layer.attn = attention(p + ".self_attn");
            layer.mlpNorm = norm(p + ".final_layer_norm");
            layer.fc1 = linear(p + ".fc1", c_.encoderFfnDim, d);
            layer.fc2 = linear(p + ".fc2", d, c_.encoderFfnDim);
            w_.encoderLayers.push_back(layer);
        }
        w_.encoderNorm = norm("encoder.layer_norm");
        w_.tokenEmbedding = tensor("decoder.embed_tokens.weight", {c_.vocabSize, d});
        w_.decoderPositions = tensor("decoder.embed_positions.weight", {c_.maxTargetPositions, d});
        for (int i = 0; i < c_.decoderLayers; ++i) {
            const std::string p = "decoder.layers." + std::to_string(i);
            DecoderLayer layer;
            layer.selfNorm = norm(p + ".self_attn_layer_norm");
            layer.self = attention(p + ".self_attn");
            layer.crossNorm = norm(p + ".encoder_attn_layer_norm");
            layer.cross = attention(p + ".encoder_attn");
            layer.mlpNorm = norm(p + ".final_layer_norm");
            layer.fc1 = linear(p + ".fc1", c_.decoderFfnDim, d);
            layer.fc2 = linear(p + ".fc2", d, c_.decoderFfnDim);
            w_.decoderLayers.push_back(layer);
        }
        w_.decoderNorm = norm("decoder.layer_norm");
        w_.logits = {w_.tokenEmbedding, nullptr, c_.vocabSize, d};
        if (w_.file_->find("proj_out.weight"))
            w_.logits.weight = tensor("proj_out.weight", {c_.vocabSize, d}, true);
    }

private:
    const float* tensor(const std::string& shortName, std::vector<int64_t> shape, bool absolute = false) {
        const std::string name = absolute ? shortName : prefix_ + shortName;
        const auto* t = w_.file_->find(name);
        const std::string file = w_.file_->path().string();
        if (!t)
            throw Error(Error::Kind::missingTensor, file + " lacks the tensor " + name);
        if (t->shape != shape)
            throw Error(Error::Kind::shapeMismatch, file + ": tensor " + name + " has shape " +
                                                        shapeText(t->shape) + " but config.json calls for " +
                                                        shapeText(shape));
        const auto n = static_cast<std::size_t>(t->elements());
        switch (t->dtype) {
        case SafeTensors::DType::f32:
            w_.bytes += n * 4;
            if (reinterpret_cast<std::uintptr_t>(t->data) % alignof(float) == 0)
                return reinterpret_cast<const float*>(t->data);
            return convert(*t, n, [](const std::byte* p) {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            });
        case SafeTensors::DType::f16:
            w_.bytes += n * 4;
            return convert(*t, n, [](const std::byte* p) { return halfToFloat(load16(p)); });
        case SafeTensors::DType::bf16:
            w_.bytes += n * 4;
            return convert(*t, n, [](const std::byte* p) {
                const uint32_t bits = uint32_t(load16(p)) << 16;
                float v;
                std::memcpy(&v, &bits, 4);
                return v;
            });
        case SafeTensors::DType::other:
            break;
        }
        throw Error(Error::Kind::unsupportedDtype, file + ": tensor " + name + " is stored as " +
                                                       t->dtypeName +
                                                       "; only F32, F16 and BF16 are supported");
    }

    static uint16_t load16(const std::byte* p) {
        return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
    }

    static float halfToFloat(uint16_t h) {
        const uint32_t sign = uint32_t(h & 0x8000) << 16;
        uint32_t exponent = (h >> 10) & 0x1f;
        uint32_t mantissa = h & 0x3ff;
        uint32_t bits;
        if (exponent == 0x1f) {
            bits = sign | 0x7f800000 | (mantissa << 13);
        } else if (exponent != 0) {
            bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
        } else if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal half: normalise into a float.
            exponent = 113;
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | (exponent << 23) | ((mantissa & 0x3ff) << 13);
        }
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }

    template <typename Convert>
    const float* convert(const SafeTensors::Tensor& t, std::size_t n, Convert fn) {
        auto out = std::make_unique<float[]>(n);
        const std::size_t step = t.bytes / n;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = fn(t.data + i * step);
        w_.converted_.push_back(std::move(out));
        return w_.converted_.back().get();
    }

    Linear linear(const std::string& name, int out, int in, bool bias = true,
                  std::vector<int64_t> shape = {}) {
        if (shape.empty())
            shape = {out, in};
        Linear l;
        l.weight = tensor(name + ".weight", shape);
        l.bias = bias ? tensor(name + ".bias", {out}) : nullptr;
        l.out = out;
        l.in = in;
        return l;
    }

    LayerNorm norm(const std::string& name) {
        return {tensor(name + ".weight", {c_.dModel}), tensor(name + ".bias", {c_.dModel})};
    }

    Attention attention(const std::string& name) {
        const int d = c_.dModel;
        return {linear(name + ".q_proj", d, d), linear(name + ".k_proj", d, d, false),
                linear(name + ".v_proj", d, d), linear(name + ".out_proj", d, d)};
    }

    Weights& w_;
    const ModelConfig& c_;
    std::string prefix_ = "model.";
};

std::unique_ptr<Weights> Weights::load(const std::filesystem::path& file, const ModelConfig& config) {
    std::unique_ptr<Weights> w(new Weights);
    w->file_ = std::make_unique<SafeTensors>(file);
    WeightsLoader(*w, config).run();
    return w;
}

} // namespace whisper
