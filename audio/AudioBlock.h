#pragma once

// The audio block that capture hands to its consumers: 32-bit float samples, one vector per channel.
// It is a plain value: copying a block is the deep copy a consumer makes to keep it beyond a callback.

#include <cstddef>
#include <vector>

namespace talvo {

struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;

    bool operator==(const AudioFormat&) const = default;
};

struct AudioBlock {
    double sampleRate = 0;
    std::vector<std::vector<float>>
        channels; ///< planar: channels[c][frame]; every channel has the same length

    AudioBlock() = default;
    AudioBlock(AudioFormat format, std::size_t frames);

    int channelCount() const { return int(channels.size()); }
    std::size_t frameLength() const { return channels.empty() ? 0 : channels.front().size(); }
    AudioFormat format() const { return {sampleRate, channelCount()}; }

    /// Gives every channel `frames` frames; keeps the vectors' memory, so a reused block does not allocate.
    void resize(std::size_t frames);

    /// Fills the block from `frames` interleaved frames of its own channel count (without allocating once
    /// the block has held that many frames).
    void assignInterleaved(const float* interleaved, std::size_t frames);

    bool operator==(const AudioBlock&) const = default;
};

} // namespace talvo
