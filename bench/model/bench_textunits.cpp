// Counting words and user-perceived characters: what a library load's statistics, the search passages and
// the write-ups spend on segmenting text. English transcript text (all ASCII) and the same text with
// accented letters, an emoji and a CJK run mixed in, 100 KB each.

#include "model/Records.h"
#include "model/TextUnits.h"

#include <benchmark/benchmark.h>

namespace {

QString sample(bool mixed) {
    const QString ascii = QStringLiteral("So the plan for next week is to ship the beta on Tuesday, then we "
                                         "look at the crash reports together on Thursday morning. ");
    const QString other = QStringLiteral("Caf\u00E9 au lait \u2014 na\u00EFve r\u00E9sum\u00E9 \U0001F44D\U0001F3FD "
                                         "\u4F60\u597D\u4E16\u754C e\u0301t\u00E9. ");
    QString text;
    for (int i = 0; text.size() < 50'000; ++i)
        text += mixed && i % 3 == 0 ? other : ascii; // one piece in three
    return text;
}

void wordCount(benchmark::State& state) {
    const QString text = sample(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(talvo::wordCount(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(wordCount)->ArgName("mixed")->Arg(0)->Arg(1);

void graphemeCount(benchmark::State& state) {
    const QString text = sample(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(talvo::text::graphemeCount(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(graphemeCount)->ArgName("mixed")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
