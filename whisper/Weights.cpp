/*
 * Reads a checkpoint's tensors by name, checks them against the config and fills the model's
 * layers with pointers to their values. Aligned f32 tensors are used where they lie in file_'s
 * data; others are expanded to floats kept in converted_, and with halfDecoder the decoder's
 * matrices go into 16-bit blocks kept in narrowed_. Those three members must therefore live as
 * long as the layers are read. load() opens the file before it makes a WeightsLoader, whose
 * constructor already looks up tensors.
 */
#include "whisper/Weights.h"

#include "whisper/Error.h"
#include "whisper/SafeTensors.h"

#include <cstdint>
#include <cstring>

namespace whisper {

Weights::Weights() = default;
Weights::~Weights() = default;

// The bias counts as 4-byte floats in every case, since only weights are narrowed. A 1280 by 1280
// matrix in 16 bits with a bias takes 3,276,800 + 5,120 = 3,281,920 bytes.
std::size_t Linear::bytes() const {
    const std::size_t element = storage == Storage::f32 ? 4 : 2;
    return std::size_t(out) * in * element + (bias ? std::size_t(out) * 4 : 0);
}

// Leaves out cross.k and cross.v, which act on the encoder's output rather than on the token being
// decoded. The token embedding is not added separately, so a matrix it shares with logits counts
// once.
std::size_t Weights::stepBytes() const {
    std::size_t total = logits.bytes();
    for (const auto& l : decoderLayers)
        total += l.self.q.bytes() + l.self.k.bytes() + l.self.v.bytes() + l.self.o.bytes() + l.cross.q.bytes() +
                 l.cross.o.bytes() + l.fc1.bytes() + l.fc2.bytes();
    return total;
}

class WeightsLoader {
public:
    WeightsLoader(Weights& w, const ModelConfig& c, bool halfDecoder) : w_(w), c_(c), half_(halfDecoder) {
        // Checkpoints saved from the bare model have no "model." prefix.
        if (!w_.file_->find("model.encoder.conv1.weight") && w_.file_->find("encoder.conv1.weight"))
            prefix_.clear();
        if (half_) {
            // Room for every matrix matrix() is about to narrow: the token embedding, the output projection
            // when it is stored apart, and each decoder layer's eight attention and two MLP matrices.
            const std::size_t d = std::size_t(c_.dModel), vocab = std::size_t(c_.vocabSize) * d;
            const std::size_t layer = 8 * room(d * d) + room(2 * d * std::size_t(c_.decoderFfnDim));
            streamedSize_ = room(vocab) * (w_.file_->find("proj_out.weight") ? 2 : 1) +
                            std::size_t(c_.decoderLayers) * layer;
            w_.narrowed_.push_back(largeArray<uint16_t>(streamedSize_));
            streamed_ = w_.narrowed_.back().get();
        }
    }

    void run() {
        const int d = c_.dModel;
        // A convolution is held as a matrix with one row for each output channel, its kernel of
        // width 3 flattened: with 80 mels a row has 240 values. The shape is passed because the
        // file stores three dimensions.
        w_.conv1 = linear("encoder.conv1", d, c_.nMels * 3, true, {d, c_.nMels, 3});
        w_.conv2 = linear("encoder.conv2", d, d * 3, true, {d, d, 3});
        w_.encoderPositions = tensor("encoder.embed_positions.weight", {c_.maxSourcePositions, d});
        // Encoder layers leave streamed at false, so their weights are floats even when the
        // decoder is in half precision.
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
        w_.tokenEmbedding = matrix("decoder.embed_tokens.weight", c_.vocabSize, d);
        w_.decoderPositions = tensor("decoder.embed_positions.weight", {c_.maxTargetPositions, d});
        for (int i = 0; i < c_.decoderLayers; ++i) {
            const std::string p = "decoder.layers." + std::to_string(i);
            DecoderLayer layer;
            layer.selfNorm = norm(p + ".self_attn_layer_norm");
            layer.self = attention(p + ".self_attn", half_);
            layer.crossNorm = norm(p + ".encoder_attn_layer_norm");
            layer.cross = attention(p + ".encoder_attn", half_);
            layer.mlpNorm = norm(p + ".final_layer_norm");
            layer.fc1 = linear(p + ".fc1", c_.decoderFfnDim, d, true, {}, half_);
            layer.fc2 = linear(p + ".fc2", d, c_.decoderFfnDim, true, {}, half_);
            w_.decoderLayers.push_back(layer);
        }
        w_.decoderNorm = norm("decoder.layer_norm");
        // Copies the pointer, not the weights, so the output projection shares the embedding's
        // memory unless the file has its own. proj_out is looked up without prefix_, as it sits
        // beside the bare model and not inside it.
        w_.logits = w_.tokenEmbedding;
        if (w_.file_->find("proj_out.weight"))
            w_.logits = matrix("proj_out.weight", c_.vocabSize, d, true);
    }

private:
    // Every tensor that is loaded passes through here, so callers may rely on its element count
    // and on one of the three readable types. Shapes must agree in order too: a transposed matrix
    // with as many elements is refused.
    const SafeTensors::Tensor& find(const std::string& name, const std::vector<int64_t>& shape) {
        const auto* t = w_.file_->find(name);
        const std::string file = w_.file_->path().string();
        if (!t)
            throw Error(Error::Kind::missingTensor, file + " lacks the tensor " + name);
        if (t->shape != shape)
            throw Error(Error::Kind::shapeMismatch, file + ": tensor " + name + " has shape " +
                                                        shapeText(t->shape) + " but config.json calls for " +
                                                        shapeText(shape));
        if (t->dtype == SafeTensors::DType::other)
            throw Error(Error::Kind::unsupportedDtype, file + ": tensor " + name + " is stored as " +
                                                           t->dtypeName +
                                                           "; only F32, F16 and BF16 are supported");
        return *t;
    }

    // A [rows, cols] matrix without bias, in 16 bits when the decoder streams it in half precision.
    Linear matrix(const std::string& shortName, int rows, int cols, bool absolute = false) {
        Linear l;
        l.out = rows;
        l.in = cols;
        if (!half_) {
            l.weight = tensor(shortName, {rows, cols}, absolute);
            return l;
        }
        const std::string name = absolute ? shortName : prefix_ + shortName;
        const auto& t = find(name, {rows, cols});
        const auto n = static_cast<std::size_t>(t.elements());
        w_.bytes += n * 2;
        uint16_t* out = streamedBlock(n);
        l.half = out;
        // Values already in 16 bits are copied untouched in their own format, so matrices of one
        // model may differ in storage and each must be read by its own.
        if (t.dtype != SafeTensors::DType::f32) {
            l.storage = t.dtype == SafeTensors::DType::bf16 ? Storage::bf16 : Storage::f16;
            std::memcpy(out, t.data, n * 2);
            w_.file_->release(t);
            return l;
        }
        std::unique_ptr<float[]> unaligned;
        const float* values = reinterpret_cast<const float*>(t.data);
        // A float may not be read through a misaligned pointer, so such a tensor is first copied
        // into a temporary array for narrow() to read.
        if (reinterpret_cast<std::uintptr_t>(t.data) % alignof(float) != 0) {
            unaligned = std::make_unique_for_overwrite<float[]>(n);
            std::memcpy(unaligned.get(), t.data, n * 4);
            values = unaligned.get();
        }
        // f16 keeps three more bits of every weight than bf16; its range (65504) holds any real checkpoint's
        // weights, but a matrix that does not fit keeps bf16's range rather than turning into infinities.
        l.storage = half::fitsF16(values, n) ? Storage::f16 : Storage::bf16;
        half::narrow(half::bestPath(), l.storage, values, out, n);
        // Released only now, because values may have pointed into the tensor until narrow() was
        // done.
        w_.file_->release(t);
        return l;
    }

    // Elements a matrix of n takes in the streamed block: each starts on a cache line.
    static std::size_t room(std::size_t n) { return (n + 31) / 32 * 32; }

    // The next n elements of the streamed block; not zeroed first: every element is written, and zeroing the
    // decoder's 280 MB cost a pass of its own.
    uint16_t* streamedBlock(std::size_t n) {
        if (streamedUsed_ + room(n) > streamedSize_) { // not foreseen above: a block of its own
            w_.narrowed_.push_back(largeArray<uint16_t>(n));
            return w_.narrowed_.back().get();
        }
        // A matrix of 1,000 elements moves the next one 1,024 on. Matrices follow each other in
        // the order run() loads them.
        uint16_t* p = streamed_ + streamedUsed_;
        streamedUsed_ += room(n);
        return p;
    }

    // Gives the values as floats whatever the file holds, and adds to bytes what they take in that
    // form: 4 each, even for 16-bit tensors.
    const float* tensor(const std::string& shortName, std::vector<int64_t> shape, bool absolute = false) {
        const std::string name = absolute ? shortName : prefix_ + shortName;
        const auto* t = &find(name, shape);
        const auto n = static_cast<std::size_t>(t->elements());
        switch (t->dtype) {
        case SafeTensors::DType::f32:
            w_.bytes += n * 4;
            // An aligned tensor is used in place and not released, as the returned pointer goes on
            // reading the file's data.
            if (reinterpret_cast<std::uintptr_t>(t->data) % alignof(float) == 0)
                return reinterpret_cast<const float*>(t->data);
            return convert(*t, n, [](const std::byte* p) {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            });
        case SafeTensors::DType::f16:
            w_.bytes += n * 4;
            return convert(*t, n, [](const std::byte* p) { return half::toFloat(Storage::f16, load16(p)); });
        case SafeTensors::DType::bf16:
            w_.bytes += n * 4;
            return convert(*t, n, [](const std::byte* p) { return half::toFloat(Storage::bf16, load16(p)); });
        case SafeTensors::DType::other:
            break;
        }
        return nullptr; // find() has rejected every other type
    }

    // The low byte comes first, as safetensors stores it: bytes 00 3C give 0x3C00, which is 1.0 in
    // f16. Reading single bytes works at any alignment.
    static uint16_t load16(const std::byte* p) {
        return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
    }

    template <typename Convert>
    const float* convert(const SafeTensors::Tensor& t, std::size_t n, Convert fn) {
        auto out = std::make_unique_for_overwrite<float[]>(n);
        const std::size_t step = t.bytes / n;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = fn(t.data + i * step);
        // The array stays where it is when converted_ grows, since the vector moves only its
        // owner, so pointers handed out earlier remain valid.
        w_.converted_.push_back(std::move(out));
        w_.file_->release(t);
        return w_.converted_.back().get();
    }

    Linear linear(const std::string& name, int out, int in, bool bias = true, std::vector<int64_t> shape = {},
                  bool streamed = false) {
        if (shape.empty())
            shape = {out, in};
        // matrix() checks for [out, in] itself, so shape has no effect when streamed. The bias is
        // kept in floats either way.
        Linear l = streamed ? matrix(name + ".weight", out, in) : Linear{};
        if (!streamed)
            l.weight = tensor(name + ".weight", shape);
        l.bias = bias ? tensor(name + ".bias", {out}) : nullptr;
        l.out = out;
        l.in = in;
        return l;
    }

    LayerNorm norm(const std::string& name) {
        return {tensor(name + ".weight", {c_.dModel}), tensor(name + ".bias", {c_.dModel})};
    }

    Attention attention(const std::string& name, bool streamed = false) {
        const int d = c_.dModel;
        // Braced values are evaluated left to right, so q, k, v and out are placed in that order
        // in the streamed block. k_proj is the one loaded without a bias.
        return {linear(name + ".q_proj", d, d, true, {}, streamed),
                linear(name + ".k_proj", d, d, false, {}, streamed),
                linear(name + ".v_proj", d, d, true, {}, streamed),
                linear(name + ".out_proj", d, d, true, {}, streamed)};
    }

    Weights& w_;
    const ModelConfig& c_;
    bool half_;
    std::string prefix_ = "model.";
    uint16_t* streamed_ = nullptr;
    std::size_t streamedSize_ = 0, streamedUsed_ = 0;
};

std::unique_ptr<Weights> Weights::load(const std::filesystem::path& file, const ModelConfig& config,
                                       bool halfDecoder) {
    std::unique_ptr<Weights> w(new Weights);
    w->file_ = std::make_unique<SafeTensors>(file);
    w->halfDecoder = halfDecoder;
    // A throw from here destroys w, and with it the open file and everything converted so far.
    WeightsLoader(*w, config, halfDecoder).run();
    return w;
}

} // namespace whisper
