// The YouTube downloader's output as the import reads it while it runs: the same bytes give the same
// result lines and progress however the pipe happens to cut them, and what is kept stays bounded.

#include "fuzz/FuzzSupport.h"
#include "recordings/ToolOutput.h"

#include <cmath>

using namespace talvo;

namespace {

struct Run {
    QString text;
    QList<double> progress;
    QString errors;
};

Run read(const QByteArray& output, const QList<qsizetype>& cuts) {
    Run run;
    ToolOutput tool([&](double fraction) { run.progress << fraction; });
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        tool.addOutput(output.mid(from, cut - from));
        tool.addErrors(output.mid(from, cut - from));
        from = cut;
    }
    tool.addOutput(output.mid(from));
    tool.addErrors(output.mid(from));
    tool.finish();
    run.text = tool.text();
    run.errors = tool.errors();
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const uint8_t seed = input.byte();
    const QByteArray output = input.rest();

    const Run whole = read(output, {});
    for (double fraction : whole.progress)
        FUZZ_EXPECT(std::isfinite(fraction) && fraction >= 0, std::to_string(fraction));
    FUZZ_EXPECT(whole.errors.size() <= 2 * 64 * 1024, "the error tail grew past its bound");

    // The same bytes cut at a few places the seed picks, one byte chunks included.
    QList<qsizetype> cuts;
    for (qsizetype at = seed % 7 + 1; at < output.size(); at += (seed % 13) + 1)
        cuts << at;
    const Run cut = read(output, cuts);
    FUZZ_EXPECT(cut.text == whole.text, (whole.text + QStringLiteral(" | ") + cut.text).toStdString());
    FUZZ_EXPECT(cut.errors == whole.errors, "the error tail depends on the chunks");
    // Progress is told once per chunk with whole lines: the last fraction told is the same.
    FUZZ_EXPECT(cut.progress.isEmpty() == whole.progress.isEmpty() &&
                    (whole.progress.isEmpty() || cut.progress.last() == whole.progress.last()),
                "the last progress depends on the chunks");
    return 0;
}
