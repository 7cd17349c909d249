#pragma once

// Converts one stream of audio blocks to another sample rate and channel count. One converter serves one
// stream for its whole life: the resampler's state carries from block to block, and it is never told that
// the stream ended, so samples it holds back come out with the next block.
//
// Not thread-safe; one stream is converted on one thread at a time.

#include "audio/AudioBlock.h"

#include <optional>

struct SwrContext;

namespace talvo {

class BufferConverter {
public:
    /// Never fails: when the formats are equal, or no resampler can be made for them, blocks pass through.
    BufferConverter(AudioFormat from, AudioFormat to);
    ~BufferConverter();
    BufferConverter(const BufferConverter&) = delete;
    BufferConverter& operator=(const BufferConverter&) = delete;

    AudioFormat source() const { return m_source; }
    AudioFormat target() const { return m_target; }
    /// Whether blocks are converted (false: they pass through unchanged).
    bool converts() const { return m_swr != nullptr; }

    /// The block in the target format, or none when nothing came out (the resampler is still filling, or
    /// the block is not in the stream's format). A block that needs no conversion is returned itself:
    /// moved in, moved out, never copied.
    std::optional<AudioBlock> convert(AudioBlock input);

private:
    AudioFormat m_source;
    AudioFormat m_target;
    SwrContext* m_swr = nullptr;
};

} // namespace talvo
