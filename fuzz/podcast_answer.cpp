// The podcast directory's lookup answer, as the link import reads it for the episode a link names (the
// first byte says whether the link names one, and which). An episode found always has an address that may
// be downloaded; everything else is the import's own failure.

#include "fuzz/FuzzSupport.h"
#include "model/LinkImporterTypes.h"
#include "recordings/ApplePodcasts.h"
#include "speechmodels/FileDownloader.h"

#include <cmath>

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const uint8_t wanted = input.byte();
    const QByteArray body = input.rest();
    const std::optional<QString> episode =
        wanted == 0 ? std::nullopt : std::optional(QString::number(1000000000 + wanted));
    try {
        const ApplePodcasts::Episode found = ApplePodcasts::readAnswer(body, episode);
        FUZZ_EXPECT(FileDownloader::isFetchable(found.audio), found.audio.toString().toStdString());
        FUZZ_EXPECT(!found.title.isEmpty() && !found.show.isEmpty(), "an episode without a title or show");
        FUZZ_EXPECT(!found.duration || std::isfinite(*found.duration), "a duration that is no number");
    } catch (const LinkImporter::LinkError&) {
    } catch (const DownloadError&) {
    }
    return 0;
}
