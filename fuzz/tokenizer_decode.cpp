// The tokenizer's decoding of any token sequence (what a damaged or hostile model may produce) and its
// encoding of any text, over a small byte-level vocabulary. Unknown ids are the engine's own error;
// decoding always gives valid UTF-8, streamed or whole alike, and valid UTF-8 text encodes to tokens that
// decode to the same text.

#include "fuzz/FuzzSupport.h"
#include "fuzz/TokenizerChecks.h"
#include "whisper/Error.h"
#include "whisper/Tokenizer.h"

#include <cstring>

using namespace talvo;

namespace {

const whisper::Tokenizer& tokenizer() {
    static const auto t = whisper::Tokenizer::load(TALVO_FUZZ_DATA);
    return *t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const whisper::Tokenizer& t = tokenizer();
    if (data[0] & 1) {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        const std::vector<int> ids = t.encode(text);
        fuzz::checkDecoding(t, ids);
        if (fuzz::isValidUtf8(text))
            FUZZ_EXPECT(t.decode(ids) == text, text);
        return 0;
    }
    // Ids two bytes each, reaching a little past both ends of the vocabulary.
    std::vector<int> ids;
    for (size_t i = 1; i + 1 < size; i += 2) {
        uint16_t raw = 0;
        std::memcpy(&raw, data + i, 2);
        ids.push_back(int(raw % (t.size() + 8)) - 4);
    }
    fuzz::checkDecoding(t, ids);
    return 0;
}
