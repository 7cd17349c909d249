/*
 * Measures the loudness of each 0.1 s frame, then walks the samples once, cutting wherever more
 * than the allowed length remains and keeping the stretches that hold a voiced frame. Chunk
 * positions index the original samples, so times stay right across dropped silence.
 */
#include "whisper/VoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace whisper {

namespace {
constexpr std::size_t frameSamples = 1600; // 0.1 s at 16 kHz
}

std::vector<Chunk> voiceChunks(std::span<const float> samples, std::size_t maxSamples) {
    // At least two frames, so that the second half of the length always reaches a frame and the
    // search below is never empty.
    maxSamples = std::max(maxSamples, 2 * frameSamples);
    const std::size_t frames = (samples.size() + frameSamples - 1) / frameSamples;
    std::vector<float> level(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto frame =
            samples.subspan(f * frameSamples, std::min(frameSamples, samples.size() - f * frameSamples));
        double sum = 0;
        for (float v : frame)
            sum += double(v) * v;
        level[f] = float(std::sqrt(sum / double(frame.size())));
    }

    std::vector<Chunk> chunks;
    std::size_t begin = 0;
    while (begin < samples.size()) {
        std::size_t end = samples.size();
        if (end - begin > maxSamples) {
            // The middle of the last run of quietest frames in the second half: a pause is cut in its
            // middle, and chunks stay as long as they may.
            const std::size_t first = (begin + maxSamples / 2) / frameSamples;
            const std::size_t last = (begin + maxSamples) / frameSamples; // exclusive
            // With maxSamples at 480,000 and begin at 0, frames 150 to 299 are searched; if frames
            // 200 to 209 share the lowest level, best is 204 and the cut falls at sample 327,200.
            std::size_t runEnd = first;
            for (std::size_t f = first; f < last; ++f)
                if (level[f] <= level[runEnd])
                    runEnd = f;
            std::size_t runStart = runEnd;
            while (runStart > first && level[runStart - 1] == level[runEnd])
                --runStart;
            const std::size_t best = (runStart + runEnd) / 2;
            end = std::min(samples.size(), best * frameSamples + frameSamples / 2);
            end = std::clamp(end, begin + 1, begin + maxSamples);
        }
        // A cut falls inside a frame, so that frame counts for the chunks on both sides of it.
        const std::size_t firstFrame = begin / frameSamples;
        const std::size_t lastFrame = (end + frameSamples - 1) / frameSamples;
        const bool voiced =
            std::any_of(level.begin() + std::ptrdiff_t(firstFrame), level.begin() + std::ptrdiff_t(lastFrame),
                        [](float v) { return v >= silenceLevel; });
        if (voiced)
            chunks.push_back({begin, end});
        begin = end;
    }
    return chunks;
}

} // namespace whisper
