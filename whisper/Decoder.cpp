#include "whisper/Decoder.h"

#include "whisper/Attention.h"
#include "whisper/Kernels.h"
#include "whisper/Parallel.h"
#include "whisper/Weights.h"
#include "whisper/Whisper.h"

namespace whisper {

DecoderSession::DecoderSession(std::shared_ptr<const Model> model, const AudioFeatures& audio)
    : model_(std::move(model)) {
    const auto& c = model_->config();
    const auto& w = model_->weights();
    if (audio.width != c.dModel || audio.positions <= 0 ||
        audio.data.size() != std::size_t(audio.positions) * audio.width)
        throw Error(Error::Kind::invalidArgument, "the audio features do not come from this model");
    const std::size_t crossSize = std::size_t(audio.positions) * c.dModel;
    const std::size_t selfSize = std::size_t(c.maxTargetPositions) * c.dModel;
    const std::size_t perLayer = 2 * crossSize + 2 * selfSize;
    cache_.reset(new float[perLayer * w.decoderLayers.size()]);
    audioPositions_ = audio.positions;
    for (std::size_t l = 0; l < w.decoderLayers.size(); ++l) {
        float* base = cache_.get() + l * perLayer;
        const LayerCache layer{base, base + crossSize, base + 2 * crossSize, base + 2 * crossSize + selfSize};
        const auto& weights = w.decoderLayers[l];
        kernels::linear(model_->pool(), audio.data.data(), audio.positions, weights.cross.k, layer.crossK);
        kernels::linear(model_->pool(), audio.data.data(), audio.positions, weights.cross.v, layer.crossV);
        layers_.push_back(layer);
    }
    logits_.resize(std::size_t(c.vocabSize));
}

DecoderSession::~DecoderSession() = default;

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
    if (n == 0)
        throw Error(Error::Kind::invalidArgument, "no tokens to decode");
    if (position_ + n > c.maxTargetPositions)
        throw Error(Error::Kind::invalidArgument,
                    "the decoder holds at most " + std::to_string(c.maxTargetPositions) + " tokens");
    for (int token : tokens)
        if (token < 0 || token >= c.vocabSize)
            throw Error(Error::Kind::invalidArgument,
                        "token " + std::to_string(token) + " is not in the vocabulary");

    const std::size_t rows = std::size_t(n) * d;
    std::vector<float> x(rows), h(rows), q(rows), a(rows), mlp(std::size_t(n) * c.decoderFfnDim);
    for (int i = 0; i < n; ++i) {
        float* row = x.data() + std::size_t(i) * d;
        kernels::matrixRow(w.tokenEmbedding, tokens[i], row);
        const float* position = w.decoderPositions + std::size_t(position_ + i) * d;
        for (int j = 0; j < d; ++j)
            row[j] += position[j];
    }
    for (std::size_t l = 0; l < w.decoderLayers.size(); ++l) {
        const auto& layer = w.decoderLayers[l];
        float* keys = layers_[l].selfK;
        float* values = layers_[l].selfV;
        kernels::layerNorm(pool, x.data(), n, d, layer.selfNorm, h.data());
        const kernels::Product qkv[] = {{&layer.self.q, q.data()},
                                        {&layer.self.k, keys + std::size_t(position_) * d},
                                        {&layer.self.v, values + std::size_t(position_) * d}};
        kernels::linearMany(pool, h.data(), n, qkv);
        attention::full(pool, q.data(), n, keys, values, position_ + n, d, c.decoderHeads, a.data(),
                        position_);
        kernels::linearAdd(pool, a.data(), n, layer.self.o, x.data());

        kernels::layerNorm(pool, x.data(), n, d, layer.crossNorm, h.data());
        kernels::linear(pool, h.data(), n, layer.cross.q, q.data());
        attention::full(pool, q.data(), n, layers_[l].crossK, layers_[l].crossV, audioPositions_, d,
                        c.decoderHeads, a.data());
        kernels::linearAdd(pool, a.data(), n, layer.cross.o, x.data());

        kernels::layerNorm(pool, x.data(), n, d, layer.mlpNorm, h.data());
        kernels::linear(pool, h.data(), n, layer.fc1, mlp.data(), kernels::Activation::gelu);
        kernels::linearAdd(pool, mlp.data(), n, layer.fc2, x.data());
    }
    position_ += n;
    // Only the last position's logits are needed to choose the next token.
    const float* last = x.data() + std::size_t(n - 1) * d;
    kernels::layerNorm(pool, last, 1, d, w.decoderNorm, h.data());
    kernels::linear(pool, h.data(), 1, w.logits, logits_.data());
    return logits_;
}

} // namespace whisper
