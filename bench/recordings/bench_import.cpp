// Link import helpers: what running the downloader costs beyond the tool's own time when it prints 100,000
// progress lines, and how long reading a feed takes when its first item holds the audio (it should not
// depend on the feed's size).

#include "model/Clock.h"
#include "model/UserDefaults.h"
#include "recordings/Feed.h"
#include "recordings/YTDLP.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace talvo;

namespace {

// Flushes every line, as the downloader does with "--newline".
const QByteArray progressTool = R"(#!/bin/sh
exec awk 'BEGIN { for (i = 0; i < 100000; i++) { printf "[download] %5.1f%% of 3.00MiB at 1.00MiB/s ETA 00:01\n", i / 1000; fflush() } }'
)";

struct ToolFolder {
    QTemporaryDir dir;
    QString tool = dir.filePath(QStringLiteral("bin/yt-dlp"));

    ToolFolder() {
        QDir(dir.path()).mkpath(QStringLiteral("bin"));
        QFile file(tool);
        if (!file.open(QIODevice::WriteOnly) || file.write(progressTool) != progressTool.size())
            qFatal("cannot write the tool");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
};

// The tool alone, its output thrown away.
void BM_ProgressToolAlone(benchmark::State& state) {
    ToolFolder folder;
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(folder.tool, {});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            state.SkipWithError("the tool failed");
    }
}
BENCHMARK(BM_ProgressToolAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tool through a run with a progress callback.
void BM_ProgressToolRun(benchmark::State& state) {
    ToolFolder folder;
    QNetworkAccessManager network;
    UserDefaults defaults(folder.dir.filePath(QStringLiteral("Talvo.json")));
    YTDLP tool(network, defaults, Clock::system(), {.toolPath = folder.tool});
    qint64 reports = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString output = QCoro::waitFor(tool.run({}, [&](double) { ++reports; }));
        bytes = output.size();
    }
    state.counters["reports/run"] = benchmark::Counter(double(reports) / double(state.iterations()));
    state.counters["output chars"] = double(bytes);
}
BENCHMARK(BM_ProgressToolRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// A feed of about `size` bytes whose first item holds the enclosure.
QByteArray feedOf(qint64 size) {
    QByteArray feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Big Show</title>\n"
                      "<item><title>Newest</title><enclosure url=\"https://cdn.example/new.mp3\"/></item>\n";
    const QByteArray item = "<item><title>Older episode with a longer title</title><description>Some words "
                            "about it, as feeds carry them.</description><enclosure "
                            "url=\"https://cdn.example/old.mp3\"/></item>\n";
    feed.reserve(size + item.size() + 32);
    while (feed.size() < size)
        feed += item;
    return feed + "</channel></rss>\n";
}

void BM_FeedRead(benchmark::State& state) {
    const QByteArray feed = feedOf(state.range(0));
    for (auto _ : state) {
        const ApplePodcasts::Episode episode = Feed::read(feed, QStringLiteral("application/rss+xml"));
        benchmark::DoNotOptimize(episode.audio);
    }
    state.counters["feed bytes"] = double(feed.size());
}
BENCHMARK(BM_FeedRead)->Arg(15 * 1024)->Arg(15 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

} // namespace
