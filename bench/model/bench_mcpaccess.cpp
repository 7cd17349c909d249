// Reading the newest lines of the MCP access log: a 200 MB log against a small one, to show that the cost
// does not grow with the file.

#include "model/MCPAccess.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace talvo;

namespace {

// A library folder whose log holds about `bytes` bytes of calls.
struct LogFolder {
    QTemporaryDir dir;
    explicit LogFolder(qint64 bytes) {
        QFile file(dir.filePath(QStringLiteral("mcp-log.jsonl")));
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray block;
        for (int i = 0; block.size() < 1024 * 1024; ++i)
            block += "{\"date\":\"2025-06-18T14:03:07Z\",\"client\":\"Claude\",\"tool\":\"search_library\","
                     "\"detail\":\"query: budget review " +
                     QByteArray::number(i) + "\"}\n";
        for (qint64 written = 0; written < bytes; written += block.size())
            file.write(block);
    }
};

void reloadLog(benchmark::State& state) {
    LogFolder folder(state.range(0) * 1024 * 1024);
    MCPAccess access(folder.dir.path(), QStringLiteral("/nowhere/talvo-mcp"));
    for (auto _ : state) {
        access.reloadLog();
        benchmark::DoNotOptimize(access.log().size());
    }
    state.counters["lines"] = double(access.log().size());
}
BENCHMARK(reloadLog)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
