// A checkpoint's config.json and generation_config.json as the engine reads them: a value of the wrong
// type or a malformed file is the engine's own error, never another exception or a crash.

#include "fuzz/FuzzSupport.h"
#include "whisper/Config.h"
#include "whisper/Error.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFolder() + QStringLiteral("/config.json");
    fuzz::writeFile(path, fuzz::bytes(data, size));
    try {
        whisper::ModelConfig::read(path.toStdString());
    } catch (const whisper::Error&) {
    }
    try {
        const auto generation = whisper::GenerationConfig::read(path.toStdString());
        for (const auto& [language, id] : generation.langToId)
            FUZZ_EXPECT(!language.empty(), "an empty language name");
    } catch (const whisper::Error&) {
    }
    return 0;
}
