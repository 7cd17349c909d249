// widget-stats.json as the widgets read it. A record that decodes encodes to bytes that decode equal (whole
// texts), and encoding that again gives the same bytes.

#include "fuzz/FuzzSupport.h"
#include "model/SharedStats.h"

using namespace talvo;

namespace {

// Texts compare as written: one that is no valid UTF-16 (a lone surrogate, which JSON's \u escapes can
// spell) has no UTF-8 form, and it is enough that what is written back is whole.
bool sameText(const std::optional<QString>& read, const std::optional<QString>& again) {
    if (read && again && !read->isValidUtf16())
        return again->isValidUtf16();
    return read == again;
}

bool same(const SharedStats& a, const SharedStats& b) {
    return a.wordsToday == b.wordsToday && a.totalWords == b.totalWords && a.streak == b.streak &&
           a.minutesSaved == b.minutesSaved && a.lastWeek == b.lastWeek &&
           sameText(a.recordingKind, b.recordingKind) && a.recordingStarted == b.recordingStarted &&
           sameText(a.lastNoteTitle, b.lastNoteTitle) && a.updated == b.updated;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<SharedStats> first = SharedStats::decode(fuzz::bytes(data, size));
    if (!first)
        return 0;
    const QByteArray written = first->encode();
    const std::optional<SharedStats> second = SharedStats::decode(written);
    FUZZ_EXPECT(second.has_value(), written.toStdString());
    FUZZ_EXPECT(same(*first, *second), written.toStdString());
    FUZZ_EXPECT(second->encode() == written, written.toStdString());
    return 0;
}
