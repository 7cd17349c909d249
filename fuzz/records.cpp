// The library's record files as the library reads them: recording.json, the dictations, the snippets and
// the dictionary. The first byte picks the file; the rest is its content. Whatever decodes must encode to
// JSON that decodes to an equal value, and encoding that value again must give the same bytes.

#include "fuzz/FuzzSupport.h"
#include "model/RecordJson.h"

using namespace talvo;

namespace {

template <typename Value, typename Decode> void roundTrip(const QByteArray& json, Decode decode) {
    const std::optional<Value> first = decode(json);
    if (!first)
        return;
    const QByteArray written = recordjson::encode(*first);
    const std::optional<Value> second = decode(written);
    FUZZ_EXPECT(second.has_value(), written.left(2000).toStdString());
    FUZZ_EXPECT(*second == *first, written.left(2000).toStdString());
    FUZZ_EXPECT(recordjson::encode(*second) == written, written.left(2000).toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const uint8_t which = input.byte();
    const QByteArray json = input.rest();
    switch (which % 4) {
    case 0:
        roundTrip<Recording>(json, recordjson::decodeRecording);
        break;
    case 1:
        roundTrip<QList<Dictation>>(json, recordjson::decodeDictations);
        break;
    case 2:
        roundTrip<QList<Snippet>>(json, recordjson::decodeSnippets);
        break;
    default:
        roundTrip<QList<DictionaryEntry>>(json, recordjson::decodeDictionary);
        break;
    }
    return 0;
}
