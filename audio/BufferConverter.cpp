/*
 * Wraps one libswresample context that works on planar float samples. The constructor either
 * builds it or leaves it null, and that null is what makes convert() hand blocks back untouched.
 * convert() estimates the output size from the ratio of the rates, lets the resampler fill that
 * space and then trims the block to what came out.
 */
#include "audio/BufferConverter.h"

#include "audio/FfmpegSupport.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace talvo {

namespace {

constexpr int headroomFrames = 64;

// Bounds the values before they are cast to int for the resampler; a NaN rate fails the
// comparisons too.
bool usable(AudioFormat f) {
    return f.sampleRate >= 1 && f.sampleRate <= 1'000'000 && f.channelCount >= 1 && f.channelCount <= 64;
}

} // namespace

BufferConverter::BufferConverter(AudioFormat from, AudioFormat to) : m_source(from), m_target(to) {
    if (from == to || !usable(from) || !usable(to))
        return;
    ffmpeg::setUp();
    AVChannelLayout in{};
    AVChannelLayout out{};
    av_channel_layout_default(&in, from.channelCount);
    av_channel_layout_default(&out, to.channelCount);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLTP, int(to.sampleRate), &in, AV_SAMPLE_FMT_FLTP,
                            int(from.sampleRate), 0, nullptr) == 0 &&
        swr_init(swr) == 0)
        m_swr = swr;
    else
        swr_free(&swr);
    // The resampler keeps its own copies of the layouts, so these can go whether or not it was
    // made.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
}

BufferConverter::~BufferConverter() {
    swr_free(&m_swr);
}

std::optional<AudioBlock> BufferConverter::convert(AudioBlock input) {
    if (!m_swr)
        return input;
    // The resampler was set up for the declared format; a block in another one would be misread.
    if (input.format() != m_source || input.frameLength() == 0)
        return std::nullopt;
    const double ratio = m_target.sampleRate / input.sampleRate;
    // The headroom covers rounding and samples held back from earlier blocks: 1,024 frames from
    // 44,100 to 48,000 Hz give 1,114 + 64 = 1,178. Output that does not fit stays in the resampler
    // for the next call.
    const std::size_t capacity = std::size_t(double(input.frameLength()) * ratio) + headroomFrames;
    AudioBlock output(m_target, capacity);
    std::vector<uint8_t*> out(output.channels.size());
    for (std::size_t c = 0; c < out.size(); ++c)
        out[c] = reinterpret_cast<uint8_t*>(output.channels[c].data());
    std::vector<const uint8_t*> in(input.channels.size());
    for (std::size_t c = 0; c < in.size(); ++c)
        in[c] = reinterpret_cast<const uint8_t*>(input.channels[c].data());
    const int got = swr_convert(m_swr, out.data(), int(capacity), in.data(), int(input.frameLength()));
    // A negative code is an error and zero means nothing came out yet; the caller sees none for
    // both.
    if (got <= 0)
        return std::nullopt;
    output.resize(std::size_t(got));
    return output;
}

} // namespace talvo
