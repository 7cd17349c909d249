// A recording's audio file as the next start reads it after a crash cut the recording off (a fragmented
// M4A that may end anywhere): its length is a finite number of seconds, 0 when nothing can be read.

#include "audio/AudioFiles.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFolder() + QStringLiteral("/mic.m4a");
    fuzz::writeFile(path, fuzz::bytes(data, size));
    const double seconds = audioDuration(path);
    FUZZ_EXPECT(std::isfinite(seconds) && seconds >= 0, std::to_string(seconds));
    return 0;
}
