#pragma once

// Small helpers shared by the FFmpeg-based readers, writers and converters of this folder.

#include <QString>

#include <cstddef>

extern "C" {
#include <libavutil/error.h>
}

namespace talvo::ffmpeg {

/// The most FFmpeg may allocate at once. A damaged header can claim millions of entries in a few bytes,
/// and a demuxer sizes its tables by the claim before it reads them; the largest table a real file needs
/// (the index of days of audio) stays well below.
inline constexpr std::size_t maxAllocation = std::size_t(256) << 20;

/// Settings for every use of FFmpeg in the process, made once: informational lines kept off standard
/// error (warnings and errors still show), and no single allocation over maxAllocation.
void setUp();

/// The metadata key under which AacFileWriter records the encoder's lead-in (priming) in frames, for
/// AudioFileReader to drop where the demuxer does not.
inline constexpr const char* leadInTag = "app.talvo.lead-in";

inline QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace talvo::ffmpeg
