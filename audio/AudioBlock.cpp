/*
 * Allocates blocks of planar samples and fills them from interleaved input.
 */
#include "audio/AudioBlock.h"

namespace talvo {

AudioBlock::AudioBlock(AudioFormat format, std::size_t frames)
    : sampleRate(format.sampleRate),
      channels(std::size_t(format.channelCount > 0 ? format.channelCount : 0), std::vector<float>(frames)) {}

void AudioBlock::resize(std::size_t frames) {
    for (auto& channel : channels)
        channel.resize(frames);
}

void AudioBlock::assignInterleaved(const float* interleaved, std::size_t frames) {
    resize(frames);
    const std::size_t n = channels.size();
    for (std::size_t c = 0; c < n; ++c) {
        float* out = channels[c].data();
        // With two channels, frame 3 of channel 1 comes from index 3 * 2 + 1 = 7.
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = interleaved[i * n + c];
    }
}

} // namespace talvo
