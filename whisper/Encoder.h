#pragma once

#include <vector>

namespace whisper {

struct ModelConfig;
struct Weights;
struct MelSpectrogram;
class ThreadPool;
class ScratchMemory;

// The encoder's output for one 30 s window, [positions, width] row-major.
struct AudioFeatures {
    int positions = 0;
    int width = 0;
    std::vector<float> data;
};

// Runs the encoder on window `window` (3000 frames from window * 3000) of the spectrogram; its working
// memory is taken from `scratch` and given back.
AudioFeatures encode(const ModelConfig& config, const Weights& weights, ThreadPool& pool, ScratchMemory& scratch,
                     const MelSpectrogram& mel, int window);

} // namespace whisper
