#include "AudioBlock.h"

namespace talvo {

AudioBlock::AudioBlock(AudioFormat format, std::size_t frames)
    : sampleRate(format.sampleRate),
      channels(std::size_t(format.channelCount > 0 ? format.channelCount : 0), std::vector<float>(frames)) {}

void AudioBlock::resize(std::size_t frames) {
    for (auto& channel : channels)
        channel.resize(frames);
}

} // namespace talvo
