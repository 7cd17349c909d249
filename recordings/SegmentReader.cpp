#include "recordings/SegmentReader.h"

#include "audio/AudioError.h"
#include "audio/AudioFileReader.h"
#include "audio/BufferConverter.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace talvo {

SegmentReader::SegmentReader(std::unique_ptr<AudioFileReader> file) : m_file(std::move(file)) {}

SegmentReader::~SegmentReader() = default;

std::unique_ptr<SegmentReader> SegmentReader::open(const QString& path) {
    try {
        return std::unique_ptr<SegmentReader>(new SegmentReader(std::make_unique<AudioFileReader>(path)));
    } catch (const AudioError&) {
        return nullptr;
    }
}

AudioFormat SegmentReader::fileFormat() const {
    return m_file->format();
}

std::optional<std::vector<float>> SegmentReader::read(double start, double duration) {
    const double rate = m_file->format().sampleRate;
    const double first = start * rate;
    const double count = std::trunc(duration * rate);
    // Out of range (negative, past 64 bits, not a number): no frame to read.
    if (!(first > -1.0 && first < 9.0e18) || !(count >= 1.0))
        return std::nullopt;
    const auto frames = std::size_t(std::min(count, double(std::numeric_limits<std::uint32_t>::max())));
    try {
        if (!m_file->seek(std::int64_t(first)))
            return std::nullopt;
        std::optional<AudioBlock> block = m_file->read(frames);
        if (!block || block->frameLength() == 0)
            return std::nullopt;
        // Each span is converted as a stream of its own: a shared resampler would carry the end of one span
        // into the start of the next.
        BufferConverter converter(m_file->format(), target);
        std::optional<AudioBlock> converted = converter.convert(std::move(*block));
        if (!converted || converted->format() != target)
            return std::nullopt;
        return std::move(converted->channels.front());
    } catch (const AudioError&) {
        return std::nullopt;
    }
}

} // namespace talvo
