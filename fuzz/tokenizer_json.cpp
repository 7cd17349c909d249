// A checkpoint's tokenizer.json as the engine loads it. A tokenizer that loads decodes its own encoding
// of a sample text to valid UTF-8, token by token as the stream decoder hands it out the same as whole.

#include "fuzz/FuzzSupport.h"
#include "fuzz/TokenizerChecks.h"
#include "whisper/Error.h"
#include "whisper/Tokenizer.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = fuzz::scratchFolder();
    fuzz::writeFile(folder + QStringLiteral("/tokenizer.json"), fuzz::bytes(data, size));
    std::shared_ptr<const whisper::Tokenizer> tokenizer;
    try {
        tokenizer = whisper::Tokenizer::load(folder.toStdString());
    } catch (const whisper::Error&) {
        return 0;
    }
    const std::vector<int> ids = tokenizer->encode("<|en|> the world, h\xc3\xa4llo \xe6\x97\xa5 \xff end");
    for (int id : ids)
        FUZZ_EXPECT(id >= 0 && id < tokenizer->size(), std::to_string(id));
    fuzz::checkDecoding(*tokenizer, ids);
    return 0;
}
