// Download of a large model file from a loopback hub: throughput, and how far the process's peak
// resident memory rises above its size before the transfer (the body must stream to disk).

#include "speechmodels/FileDownloader.h"
#include "fakes/FakeHub.h"
#include "bench/ProcessMemory.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace talvo;
using talvo::testing::FakeHub;
using talvo::bench::resetPeak;
using talvo::bench::statusKb;

namespace {

// Each iteration drives one asynchronous download to its end on a local event loop, and stops the
// benchmark if the transfer fails or leaves a file of the wrong size.
void BM_DownloadFromLoopback(benchmark::State& state) {
    const qint64 size = state.range(0);
    FakeHub hub;
    auto response = FakeHub::Response::answer(200);
    response.generatedSize = size;
    hub.setResponse(QStringLiteral("/model.safetensors"), response);
    const QUrl url = hub.baseUrl().resolved(QUrl(QStringLiteral("/model.safetensors")));
    QTemporaryDir dir;
    const QString destination = dir.filePath(QStringLiteral("model.safetensors"));
    QNetworkAccessManager network;

    double seconds = 0;
    qint64 worstRiseKb = 0;
    for (auto _ : state) {
        // Without this, the file of the iteration before could satisfy the size check below.
        QFile::remove(destination);
        const qint64 before = statusKb("VmRSS");
        // The kernel's peak figure only grows, so without a reset an earlier peak would count
        // against this transfer.
        if (!resetPeak()) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        QString error;
        bool done = false;
        QEventLoop loop;
        // The coroutine holds references to this iteration's locals, so it must finish before they
        // go. Failures become text here, because an exception leaving the lambda would skip quit()
        // and the loop would never end.
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await FileDownloader::download(network, url, destination, {}, nullptr, {});
            } catch (const std::exception& e) {
                error = describe(e);
            }
            done = true;
            loop.quit();
        };
        auto task = run();
        // If the download ended without suspending, quit() was called before the loop ran and has
        // no effect on a later exec(), which would then wait for ever.
        if (!done)
            loop.exec();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worstRiseKb = std::max(worstRiseKb, statusKb("VmHWM") - before);
        if (!error.isEmpty() || QFile(destination).size() != size) {
            state.SkipWithError(qPrintable(QStringLiteral("download failed: ") + error));
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * size);
    // Decimal megabytes over the summed transfer times: three runs of 1 GiB in 6 s give about 537.
    // The memory counters divide kilobytes by 1024 instead.
    state.counters["MB/s"] = double(size) * double(state.iterations()) / seconds / 1e6;
    state.counters["peak_rss_rise_MB"] = double(worstRiseKb) / 1024.0;
    state.counters["rss_before_MB"] = double(statusKb("VmRSS")) / 1024.0;
}

} // namespace

BENCHMARK(BM_DownloadFromLoopback)
    ->Arg(qint64(1) << 30)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
