/*
 * Sets FFmpeg's global log level and allocation cap behind a once flag, so concurrent first
 * callers wait until both are in place.
 */
#include "audio/FfmpegSupport.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace talvo::ffmpeg {

void setUp() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_max_alloc(maxAllocation);
    });
}

} // namespace talvo::ffmpeg
