// Any file as file transcription opens it, through AudioFileReader (FFmpeg underneath): opened, read to
// the end in blocks and sought. What cannot be read is the reader's own error; what reads has a sensible
// format, blocks of that format no longer than asked, and one file costs no more than the fuzzer's time
// and memory bounds.

#include "audio/AudioError.h"
#include "audio/AudioFileReader.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>

using namespace talvo;

namespace {

// Reads to the end; the number of frames read.
std::size_t readAll(AudioFileReader& reader, AudioFormat format, std::size_t blockFrames) {
    std::size_t frames = 0;
    while (const std::optional<AudioBlock> block = reader.read(blockFrames)) {
        FUZZ_EXPECT(block->format() == format, "a block of another format");
        FUZZ_EXPECT(block->frameLength() > 0 && block->frameLength() <= blockFrames,
                    "a block of the wrong size");
        for (const std::vector<float>& channel : block->channels)
            FUZZ_EXPECT(channel.size() == block->frameLength(), "channels of different lengths");
        frames += block->frameLength();
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFolder() + QStringLiteral("/audio");
    fuzz::writeFile(path, fuzz::bytes(data, size));
    try {
        AudioFileReader reader(path);
        const AudioFormat format = reader.format();
        FUZZ_EXPECT(format.sampleRate > 0 && std::isfinite(format.sampleRate),
                    std::to_string(format.sampleRate));
        FUZZ_EXPECT(format.channelCount > 0, std::to_string(format.channelCount));
        const double declared = reader.declaredDuration();
        FUZZ_EXPECT(std::isfinite(declared) && declared >= 0, std::to_string(declared));
        (void)reader.hasVideo();
        const std::size_t frames = readAll(reader, format, 4096);
        // A seek into the audio lands there: what follows is the rest of it.
        if (frames > 1) {
            const std::int64_t middle = std::int64_t(frames / 2);
            if (reader.seek(middle))
                (void)readAll(reader, format, 1000);
        }
        FUZZ_EXPECT(!reader.seek(-1), "a seek before the start");
    } catch (const AudioError&) {
    }
    return 0;
}
