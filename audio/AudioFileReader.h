#pragma once

// Reads the audio of any file FFmpeg can open (audio or video) as 32-bit float blocks in the file's own
// sample rate and channel count. One reader per file and thread. The first frame is the first frame of
// the audio itself: an encoder's lead-in is left out where the file says how long it is (an edit list, or
// the mark AacFileWriter leaves in its fragmented files).

#include "audio/AudioBlock.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace talvo {

class AudioFileReader {
public:
    /// Opens the file's best audio stream. Throws AudioError::unreadable with the file's name when the
    /// file is missing, is not a media file, has no audio stream or no decoder for it.
    explicit AudioFileReader(const QString& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    AudioFormat format() const;
    /// Whether the file also holds a picture track that moves (a cover picture does not count).
    bool hasVideo() const;
    /// The length the container declares, in seconds, less a lead-in read() leaves out; 0 when it declares
    /// none or only an estimate from the bit rate.
    double declaredDuration() const;

    /// The next up to `maxFrames` frames; none at the end of the audio. Throws AudioError::unreadable
    /// when the data turns out to be corrupt before any audio was decoded; later damage ends the audio.
    std::optional<AudioBlock> read(std::size_t maxFrames);

    /// Moves the read position to `frame`, counted as read() counts from the file's first frame, exactly:
    /// the demuxer jumps to a key frame a little before it (so the decoder can settle) and what lies before
    /// `frame` is decoded and dropped. Costs about the distance from that key frame, not the file's prefix.
    /// False when `frame` is negative or at or past the end of the audio; the reader is then at the end.
    bool seek(std::int64_t frame);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace talvo
