#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace whisper {

// A stretch of audio to transcribe on its own, [begin, end) in samples.
struct Chunk {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Chunk&) const = default;
};

// Splits 16 kHz audio into chunks of at most `maxSamples` by the energy of 0.1 s frames: a chunk longer
// than that is cut in the middle of its quietest pause in the second half of the allowed length, so that
// words are not cut in two. Chunks in which no frame reaches the voice level are left out.
std::vector<Chunk> voiceChunks(std::span<const float> samples, std::size_t maxSamples);

// Root-mean-square level below which a 0.1 s frame counts as silence (-60 dBFS).
constexpr float silenceLevel = 0.001f;

} // namespace whisper
