#pragma once

// Small helpers shared by the FFmpeg-based readers, writers and converters of this folder.

#include <QString>

extern "C" {
#include <libavutil/error.h>
}

namespace talvo::ffmpeg {

/// Keeps FFmpeg's informational lines off standard error; warnings and errors still show.
void quietLogging();

/// The metadata key under which AacFileWriter records the encoder's lead-in (priming) in frames, for
/// AudioFileReader to drop where the demuxer does not.
inline constexpr const char* leadInTag = "app.talvo.lead-in";

inline QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace talvo::ffmpeg
