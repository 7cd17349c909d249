/*
 * Assembles a model from a checkpoint folder, then forwards its calls to the log-mel front end and
 * the encoder. Both borrow the one thread pool made at load.
 */
#include "whisper/Model.h"

#include "whisper/LargeMemory.h"
#include "whisper/Parallel.h"
#include "whisper/Weights.h"

#include <thread>

#include <cblas.h>

namespace whisper {

// Constructor and destructor are defined here because the unique_ptr members need complete types,
// which the header only declares.
Model::Model() = default;
Model::~Model() = default;

std::shared_ptr<const Model> Model::load(const std::filesystem::path& folder, const Options& options) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<Model> model(new Model);
    model->config_ = ModelConfig::read(folder / "config.json");
    model->generation_ = GenerationConfig::read(folder / "generation_config.json");
    model->weights_ = Weights::load(folder / "model.safetensors", model->config_,
                                      options.halfPrecisionDecoder);
    model->logMel_ = std::make_unique<LogMel>(model->config_.nMels);
    // hardware_concurrency may return 0 when the count is unknown; ThreadPool raises that to one
    // thread.
    int threads =
        options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    // Work is split over our own threads, each calling single-threaded OpenBLAS; OpenBLAS threads of its own
    // would fight ours for the same cores.
    openblas_set_num_threads(1);
    model->pool_ = std::make_unique<ThreadPool>(threads);
    model->scratch_ = std::make_unique<ScratchMemory>();
    return model;
}

int Model::threads() const {
    return pool_->threads();
}

MelSpectrogram Model::logMel(std::span<const float> samples) const {
    return logMel_->compute(samples, *pool_);
}

AudioFeatures Model::encode(const MelSpectrogram& mel, int window) const {
    return whisper::encode(config_, *weights_, *pool_, *scratch_, mel, window);
}

} // namespace whisper
