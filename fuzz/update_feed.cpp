// The update feed as the update check reads it, and the version comparison it makes with what it read.
// The comparison is an order: never both a < b and b < a, equal both ways, and the same after a round of
// reading.

#include "app/UpdateChecker.h"
#include "fuzz/FuzzSupport.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<UpdateChecker::Release> release =
        UpdateChecker::decodeRelease(fuzz::bytes(data, size));
    if (!release)
        return 0;
    for (const QString& running : {QStringLiteral("0.1.0"), QStringLiteral("1.10"), release->version}) {
        const int forward = UpdateChecker::compareVersions(release->version, running);
        const int backward = UpdateChecker::compareVersions(running, release->version);
        FUZZ_EXPECT(forward == -backward, (release->version + QStringLiteral(" vs ") + running).toStdString());
        FUZZ_EXPECT(forward >= -1 && forward <= 1, release->version.toStdString());
    }
    FUZZ_EXPECT(UpdateChecker::compareVersions(release->version, release->version) == 0,
                release->version.toStdString());
    return 0;
}
