#pragma once

// Reads spans of one audio file as 16 kHz mono samples, for measuring voices segment by segment. Each
// span is reached by a sample-exact seek, so reading a span costs about its own length however far into
// the file it lies, and the file is never held in memory as a whole.
//
// One reader per file and thread.

#include "audio/AudioBlock.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class AudioFileReader;

class SegmentReader {
public:
    /// A reader of the file, or none when it cannot be opened for reading.
    static std::unique_ptr<SegmentReader> open(const QString& path);
    ~SegmentReader();
    SegmentReader(const SegmentReader&) = delete;
    SegmentReader& operator=(const SegmentReader&) = delete;

    /// The format spans are read in before conversion.
    AudioFormat fileFormat() const;
    static constexpr AudioFormat target{16000, 1};

    /// The samples from `start` for `duration` seconds (the first frame rounded toward zero, the count to a
    /// whole number of frames), converted to 16 kHz mono; fewer at the end of the file. None when the span
    /// starts at or after the end, holds no whole frame, or cannot be read or converted.
    std::optional<std::vector<float>> read(double start, double duration);

private:
    explicit SegmentReader(std::unique_ptr<AudioFileReader> file);
    std::unique_ptr<AudioFileReader> m_file;
};

} // namespace talvo
