#include "audio/FfmpegSupport.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace talvo::ffmpeg {

void quietLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_WARNING); });
}

} // namespace talvo::ffmpeg
