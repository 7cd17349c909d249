// A podcast feed (RSS or Atom) as the link import reads it for its first episode, announced as one of a
// few types (the first byte). An episode found may be downloaded, and the reading of one feed stays within
// the fuzzer's time and memory bounds (entities included).

#include "recordings/Feed.h"
#include "fuzz/FuzzSupport.h"
#include "model/LinkImporterTypes.h"
#include "speechmodels/FileDownloader.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString types[] = {QString(), QStringLiteral("application/rss+xml"),
                                    QStringLiteral("text/xml"), QStringLiteral("text/html")};
    fuzz::Input input(data, size);
    const QString& type = types[input.byte() % 4];
    const QByteArray body = input.rest();
    try {
        const ApplePodcasts::Episode episode = Feed::read(body, type);
        FUZZ_EXPECT(FileDownloader::isFetchable(episode.audio), episode.audio.toString().toStdString());
        FUZZ_EXPECT(!episode.duration, "a feed episode with a duration");
    } catch (const LinkImporter::LinkError&) {
    }
    return 0;
}
