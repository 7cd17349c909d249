// A checkpoint's config.json and generation_config.json as the engine reads them: a value of the wrong
// type or a malformed file is the engine's own error, never another exception or a crash, and the
// dimensions of a configuration that reads are ones the engine can size its buffers by.

#include "fuzz/FuzzSupport.h"
#include "whisper/Config.h"
#include "whisper/Error.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFolder() + QStringLiteral("/config.json");
    fuzz::writeFile(path, fuzz::bytes(data, size));
    try {
        // What the engine sizes its buffers by: positive, bounded, and heads that divide the width.
        const auto model = whisper::ModelConfig::read(path.toStdString());
        for (int value : {model.dModel, model.encoderLayers, model.encoderHeads, model.encoderFfnDim,
                          model.decoderLayers, model.decoderHeads, model.decoderFfnDim, model.nMels,
                          model.vocabSize, model.maxSourcePositions, model.maxTargetPositions})
            FUZZ_EXPECT(value > 0 && value <= (1 << 30), std::to_string(value));
        FUZZ_EXPECT(model.dModel % model.encoderHeads == 0 && model.dModel % model.decoderHeads == 0,
                    "heads that do not divide the width");
    } catch (const whisper::Error&) {
    }
    try {
        whisper::GenerationConfig::read(path.toStdString());
    } catch (const whisper::Error&) {
    }
    return 0;
}
