/*
 * Runs the text decoder step by step over one window of audio. The constructor projects the audio
 * features once into each layer's cross-attention keys and values; step then appends the new
 * tokens' self-attention keys and values to the cache at position_ and attends over all rows up to
 * there. position_ is the one record of how much of the cache is valid, so rewinding merely lowers
 * it. ModelLogits passes the same calls on behind the LogitSource interface.
 */
#include "whisper/Decoder.h"

#include "whisper/Attention.h"
#include "whisper/Kernels.h"
#include "whisper/Model.h"
#include "whisper/Parallel.h"
#include "whisper/Weights.h"

namespace whisper {

DecoderSession::DecoderSession(std::shared_ptr<const Model> model, const AudioFeatures& audio)
    : model_(std::move(model)) {
    const auto& c = model_->config();
    const auto& w = model_->weights();
    // The projections below read positions * dModel floats, so the shape and the buffer's size are
    // both checked first.
    if (audio.width != c.dModel || audio.positions <= 0 ||
        audio.data.size() != std::size_t(audio.positions) * audio.width)
        throw Error(Error::Kind::invalidArgument, "the audio features do not come from this model");
    auto& pool = model_->pool();
    const std::size_t crossSize = std::size_t(audio.positions) * c.dModel;
    const std::size_t selfSize = std::size_t(c.maxTargetPositions) * c.dModel;
    const bool half = w.halfDecoder;
    // In floats. With 1500 audio positions, 448 token positions and a width of 1280, a layer takes
    // 2 * 1,920,000 + 2 * 573,440 = 4,986,880, or just the second term when the cross-attention
    // part lives in crossHalf_.
    const std::size_t perLayer = (half ? 0 : 2 * crossSize) + 2 * selfSize;
    const std::size_t layers = w.decoderLayers.size();
    cache_.reset(new float[perLayer * layers]);
    // The keys and values in fp32 pass through `wide` on their way to 16 bits; it lies past them in the same
    // block, at a cache line's boundary.
    float* wide = nullptr;
    // Rounds up to a multiple of 64 bytes: 100 would become 163 / 64 * 64 = 128.
    const std::size_t crossBytes = (2 * crossSize * layers * sizeof(uint16_t) + 63) / 64 * 64;
    if (half) {
        // The block has room for one fp32 matrix besides the 16-bit ones, because the keys and the
        // values of each layer pass through it one after the other.
        crossHalf_ = model_->scratch().take(crossBytes + crossSize * sizeof(float));
        wide = crossHalf_.as<float>(crossBytes);
    }
    audioPositions_ = audio.positions;
    const float* features = audio.data.data();
    for (std::size_t l = 0; l < layers; ++l) {
        float* base = cache_.get() + l * perLayer;
        LayerCache layer;
        layer.selfK = base;
        layer.selfV = base + selfSize;
        const auto& weights = w.decoderLayers[l];
        if (!half) {
            // A layer's slice holds selfK, selfV, crossK and crossV in that order.
            float* k = base + 2 * selfSize;
            float* v = k + crossSize;
            kernels::linear(pool, features, audio.positions, weights.cross.k, k);
            kernels::linear(pool, features, audio.positions, weights.cross.v, v);
            layer.crossK = k;
            layer.crossV = v;
        } else {
            uint16_t* k = crossHalf_.as<uint16_t>() + 2 * l * crossSize;
            uint16_t* v = k + crossSize;
            // Head by head, so that each piece of a step's attention reads one contiguous block.
            const int positions = audio.positions, heads = c.decoderHeads;
            kernels::linear(pool, features, positions, weights.cross.k, wide);
            // The keys in blocks held transposed, as a step's attention reads them (see attention::KeysValues).
            const Storage keys = kernels::narrowByHead(pool, wide, positions, c.dModel, heads, k,
                                                       std::nullopt, attention::keysPerBlock);
            // This overwrites the fp32 keys in wide, which matters below if they have to be
            // narrowed a second time.
            kernels::linear(pool, features, positions, weights.cross.v, wide);
            Storage values = kernels::narrowByHead(pool, wide, positions, c.dModel, heads, v);
            // Attention widens keys and values alike: if one of them needs bf16's range, both take it.
            if (keys != values) {
                // The values are still in wide, so narrowing them again is enough.
                if (values == Storage::f16) {
                    values = kernels::narrowByHead(pool, wide, positions, c.dModel, heads, v,
                                                   Storage::bf16);
                } else {
                    // By now wide holds the values, so the keys must be projected again before
                    // they can be narrowed to bf16.
                    kernels::linear(pool, features, positions, weights.cross.k, wide);
                    kernels::narrowByHead(pool, wide, positions, c.dModel, heads, k, Storage::bf16,
                                          attention::keysPerBlock);
                }
            }
            // Whichever branch ran, values now names the format of both matrices.
            layer.crossStorage = values;
            layer.crossHalfK = k;
            layer.crossHalfV = v;
        }
        layers_.push_back(layer);
    }
    logits_.resize(std::size_t(c.vocabSize));
}

DecoderSession::~DecoderSession() = default;

// Cached rows past the new position stay in memory and are overwritten by the next step. The
// logits are not restored, so a caller that wants to restart from this point must keep its own
// copy, as WindowDecoder::decode does. The cross-attention data does not depend on the position.
void DecoderSession::rewind(int position) {
    if (position < 0 || position > position_)
        throw Error(Error::Kind::invalidArgument, "cannot rewind to position " + std::to_string(position) +
                                                      " of " + std::to_string(position_));
    position_ = position;
}

std::span<const float> DecoderSession::step(std::span<const int> tokens) {
    const auto& c = model_->config();
    const auto& w = model_->weights();
    auto& pool = model_->pool();
    const int n = static_cast<int>(tokens.size());
    const int d = c.dModel;
    // All arguments are checked before the cache or position_ changes, so a call rejected here
    // leaves the session as it was.
    if (n == 0)
        throw Error(Error::Kind::invalidArgument, "no tokens to decode");
    // With 448 positions and 440 used, 8 more tokens are accepted and 9 throw.
    if (position_ + n > c.maxTargetPositions)
        throw Error(Error::Kind::invalidArgument,
                    "the decoder holds at most " + std::to_string(c.maxTargetPositions) + " tokens");
    for (int token : tokens)
        if (token < 0 || token >= c.vocabSize)
            throw Error(Error::Kind::invalidArgument,
                        "token " + std::to_string(token) + " is not in the vocabulary");

    const std::size_t rows = std::size_t(n) * d;
    // x carries the running state from layer to layer; the other buffers are scratch that each
    // layer overwrites.
    std::vector<float> x(rows), h(rows), q(rows), a(rows), mlp(std::size_t(n) * c.decoderFfnDim);
    for (int i = 0; i < n; ++i) {
        float* row = x.data() + std::size_t(i) * d;
        kernels::matrixRow(w.tokenEmbedding, tokens[i], row);
        // Indexed by the absolute position, so feeding tokens one at a time gives them the same
        // position rows as feeding them together.
        const float* position = w.decoderPositions + std::size_t(position_ + i) * d;
        for (int j = 0; j < d; ++j)
            row[j] += position[j];
    }
    for (std::size_t l = 0; l < w.decoderLayers.size(); ++l) {
        const auto& layer = w.decoderLayers[l];
        float* keys = layers_[l].selfK;
        float* values = layers_[l].selfV;
        kernels::layerNorm(pool, x.data(), n, d, layer.selfNorm, h.data());
        // The keys and values go straight into the cache behind the earlier rows, while the
        // queries are needed for this step alone.
        const kernels::Product qkv[] = {{&layer.self.q, q.data()},
                                        {&layer.self.k, keys + std::size_t(position_) * d},
                                        {&layer.self.v, values + std::size_t(position_) * d}};
        kernels::linearMany(pool, h.data(), n, qkv);
        // Attention covers position_ + n cached rows, including those linearMany has just written,
        // so it has to come after that call.
        attention::full(pool, q.data(), n, keys, values, position_ + n, d, c.decoderHeads, a.data(),
                        position_);
        kernels::linearAdd(pool, a.data(), n, layer.self.o, x.data());

        kernels::layerNorm(pool, x.data(), n, d, layer.crossNorm, h.data());
        kernels::linear(pool, h.data(), n, layer.cross.q, q.data());
        // Either the fp32 pointers or the 16-bit ones are set, as the constructor chose; the other
        // pair stays null.
        attention::KeysValues cross;
        cross.k = layers_[l].crossK;
        cross.v = layers_[l].crossV;
        cross.halfK = layers_[l].crossHalfK;
        cross.halfV = layers_[l].crossHalfV;
        cross.storage = layers_[l].crossStorage;
        // In 16 bits each head's rows lie together, so the next head starts after positions * head
        // width values: 1500 * 64 = 96,000.
        cross.headStride = cross.halfK ? std::size_t(audioPositions_) * (d / c.decoderHeads) : 0;
        cross.keysByBlock = cross.halfK != nullptr;
        attention::full(pool, q.data(), n, cross, audioPositions_, d, c.decoderHeads, a.data());
        kernels::linearAdd(pool, a.data(), n, layer.cross.o, x.data());

        kernels::layerNorm(pool, x.data(), n, d, layer.mlpNorm, h.data());
        kernels::linear(pool, h.data(), n, layer.fc1, mlp.data(), kernels::Activation::gelu);
        kernels::linearAdd(pool, mlp.data(), n, layer.fc2, x.data());
    }
    // Advanced only after the last layer, because every layer writes its new rows at the old
    // position.
    position_ += n;
    // Only the last position's logits are needed to choose the next token.
    const float* last = x.data() + std::size_t(n - 1) * d;
    kernels::layerNorm(pool, last, 1, d, w.decoderNorm, h.data());
    kernels::linear(pool, h.data(), 1, w.logits, logits_.data());
    return logits_;
}

// The capacity is read in the initialiser list, before the body moves the model pointer away.
ModelLogits::ModelLogits(std::shared_ptr<const Model> model, const AudioFeatures& audio)
    : capacity_(model->config().maxTargetPositions) {
    session_ = std::make_unique<DecoderSession>(std::move(model), audio);
}

ModelLogits::~ModelLogits() = default;

std::span<const float> ModelLogits::step(std::span<const int> tokens) {
    return session_->step(tokens);
}

int ModelLogits::position() const {
    return session_->position();
}

void ModelLogits::rewind(int position) {
    session_->rewind(position);
}

int ModelLogits::capacity() const {
    return capacity_;
}

} // namespace whisper
