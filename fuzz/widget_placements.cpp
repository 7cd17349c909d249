// widgets.json as the widgets program reads it at start. A file that cannot be read is kept aside with
// its bytes and the list starts empty; one that reads is left as it is, and the list written back reads
// the same.

#include "fuzz/FuzzSupport.h"
#include "widgets/WidgetPlacements.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = fuzz::scratchFolder();
    fuzz::clearFolder(folder);
    const QString path = folder + QStringLiteral("/widgets.json");
    const QByteArray bytes = fuzz::bytes(data, size);
    fuzz::writeFile(path, bytes);

    WidgetPlacements placements(path);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    if (!placements.load(now)) {
        FUZZ_EXPECT(placements.placements().isEmpty(), "a damaged file gave placements");
        FUZZ_EXPECT(!QFile::exists(path), "a damaged file was left in place");
        const QStringList kept = fuzz::filesStartingWith(folder, QStringLiteral("widgets.json.damaged-"));
        FUZZ_EXPECT(kept.size() == 1, "a damaged file was not kept aside once");
        FUZZ_EXPECT(fuzz::readFile(folder + u'/' + kept.first()) == bytes, "the kept copy differs");
        return 0;
    }
    FUZZ_EXPECT(fuzz::readFile(path) == bytes, "reading changed the file");
    FUZZ_EXPECT(placements.save(), "the placements could not be written back");
    WidgetPlacements again(path);
    FUZZ_EXPECT(again.load(now), "written placements did not read back");
    FUZZ_EXPECT(again.placements() == placements.placements(), fuzz::readFile(path).toStdString());
    return 0;
}
