/*
 * Runs the downloader against a local fake HTTP server and checks what each transfer leaves
 * behind: the error, the status, the progress and the files in a temporary folder. A test sets the
 * hub's answer for a path, starts a download through a helper that spins an event loop until the
 * coroutine ends, then compares the outcome. Three entry points are covered: one writes to a given
 * path, one picks the file name itself and one returns the body in memory. Unfinished transfers
 * must leave no partial file, so the folder listing matters as much as the error text.
 */
#include "model/Cancellation.h"
#include "speechmodels/FileDownloader.h"
#include "fakes/FakeHub.h"
#include "model/LinkImporterTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using namespace talvo;
using talvo::testing::FakeHub;
using namespace std::chrono_literals;

namespace {

// How an awaited download ended: its error message (empty on success) and whether it was cancelled.
struct Ended {
    QString error;
    bool cancelled = false;
    // Set from a DownloadError that carries a server status; empty on success and for other
    // exceptions.
    std::optional<int> httpStatus;
};

// Turns a coroutine into a blocking call. The work may capture the test's locals by reference,
// because this function does not return before the coroutine has ended.
template <typename Work> Ended await(Work&& work, std::chrono::milliseconds limit = 20s) {
    Ended ended;
    bool done = false;
    QEventLoop loop;
    // The closure needs a name: a coroutine reaches its captures through the closure object, and a
    // temporary one would be gone after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await work();
        } catch (const DownloadError& error) {
            // Handlers are tried in order, so a DownloadError is taken here with its cancel flag
            // and status before the general one can reduce it to a text.
            ended = {error.message(), error.isCancelled(), error.httpStatus()};
        } catch (const std::exception& error) {
            ended = {describe(error), false, std::nullopt};
        }
        // Reached after success and after a caught exception alike, so a failed download also ends
        // the wait.
        done = true;
        loop.quit();
    };
    // The loop is the timer's context object, so a timer still pending when the loop is destroyed
    // does not fire.
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    // The task starts running at once and may finish before the loop is entered. A quit sent
    // before exec has no effect, so the flag decides whether to enter the loop at all; otherwise
    // it would idle until the limit.
    auto task = run();
    if (!done)
        loop.exec();
    // Still unset here means the limit passed. Ending the program keeps a suspended coroutine from
    // outliving the locals it refers to.
    if (!done)
        qFatal("the download did not end");
    return ended;
}

// Builds the bytes the hub generates for a response of this size, so a received file can be
// compared without storing a sample.
QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = FakeHub::patternByte(i);
    return bytes;
}

// The marker keeps an absent file apart from an empty one, which reads as an empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed open marks the test as failed but returns from this helper only.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestFileDownloader : public QObject {
    Q_OBJECT
private slots:
    // Every row starts with an old file at the destination: success replaces it, failure keeps it,
    // and no temporary file is left beside it.
    void download_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("sendBytes");
        QTest::addColumn<int>("then");
        QTest::addColumn<QString>("error");
        // The enum values travel through the table as int and are cast back in the test, so the
        // type needs no metatype registration.
        const int finish = int(FakeHub::Response::Then::finish);
        const int stall = int(FakeHub::Response::Then::stall);
        const int close = int(FakeHub::Response::Then::close);
        QTest::newRow("whole file, several chunks")
            << 200 << qint64(3'000'000) << qint64(-1) << finish << QString();
        QTest::newRow("empty file") << 200 << qint64(0) << qint64(-1) << finish << QString();
        QTest::newRow("404 error page")
            << 404 << qint64(120) << qint64(-1) << finish << u"Download failed: server answered 404"_qs;
        QTest::newRow("500 without body")
            << 500 << qint64(0) << qint64(-1) << finish << u"Download failed: server answered 500"_qs;
        // The server stops after 40,000 of 100,000 bytes. This row and the next differ in what
        // follows, a closed connection or silence, and so in the error expected.
        QTest::newRow("connection closed midway")
            << 200 << qint64(100'000) << qint64(40'000) << close << u"The network connection was lost."_qs;
        QTest::newRow("no byte for the stall time")
            << 200 << qint64(100'000) << qint64(40'000) << stall << u"The request timed out."_qs;
    }
    void download() {
        QFETCH(int, status);
        QFETCH(qint64, size);
        QFETCH(qint64, sendBytes);
        QFETCH(int, then);
        QFETCH(QString, error);

        FakeHub hub;
        auto response = FakeHub::Response::answer(status);
        response.generatedSize = size;
        response.sendBytes = sendBytes;
        response.then = FakeHub::Response::Then(then);
        hub.setResponse(u"/file.bin"_qs, response);
        QTemporaryDir dir;
        const QString destination = dir.filePath(u"file.bin"_qs);
        // The old content lets the failure rows prove that the destination was left alone, not
        // just that nothing new was written.
        writeFile(destination, "old");

        QNetworkAccessManager network;
        QList<qint64> reports;
        const Ended ended = await([&] {
            // The stall row waits 300 ms to stay quick. The others get 10 s, still below the
            // helper's 20 s limit, so an unexpected stall would show up as a download error
            // instead of ending the program.
            return FileDownloader::download(network, hub.baseUrl().resolved(QUrl(u"/file.bin"_qs)),
                                            destination, [&](qint64 bytes) { reports.append(bytes); },
                                            nullptr, {.stallTimeout = FakeHub::Response::Then(then) == FakeHub::Response::Then::stall ? 300ms : 10s});
        });

        QCOMPARE(ended.error, error);
        QVERIFY(!ended.cancelled);
        // A refused file carries the server's status; a transfer that broke off carries none.
        QCOMPARE(ended.httpStatus, status >= 300 ? std::optional<int>(status) : std::nullopt);
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"file.bin"_qs});
        if (error.isEmpty()) {
            QCOMPARE(readFile(destination), pattern(size));
            // Reports are running totals, not sizes of single chunks: they may not decrease, and
            // the last equals the file size. An empty file may give no report, which counts as 0.
            QVERIFY(std::is_sorted(reports.begin(), reports.end()));
            QCOMPARE(reports.isEmpty() ? 0 : reports.last(), size);
        } else {
            QCOMPARE(readFile(destination), QByteArray("old"));
        }
    }

    // The public hub answers file requests with a redirect to its storage; only http(s) targets are
    // followed.
    void redirects_data() {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("followed");
        // A path without a host is resolved against the hub, so following it leads to the stored
        // file below.
        QTest::newRow("to another path of the hub") << QByteArray("/storage/file.bin") << true;
        QTest::newRow("to a local file") << QByteArray("file:///etc/hostname") << false;
    }
    void redirects() {
        QFETCH(QByteArray, location);
        QFETCH(bool, followed);
        FakeHub hub;
        auto redirect = FakeHub::Response::answer(302);
        redirect.location = location;
        hub.setResponse(u"/file.bin"_qs, redirect);
        hub.setFile(u"/storage/file.bin"_qs, "stored bytes");
        QTemporaryDir dir;
        const QString destination = dir.filePath(u"file.bin"_qs);
        QNetworkAccessManager network;
        const Ended ended = await([&] {
            return FileDownloader::download(network, hub.baseUrl().resolved(QUrl(u"/file.bin"_qs)),
                                            destination, {}, nullptr, {});
        });
        QCOMPARE(ended.error.isEmpty(), followed);
        // Nothing exists at the destination beforehand, so a refused redirect must leave the file
        // missing. The request count also shows that the storage path was never asked for.
        QCOMPARE(readFile(destination), followed ? QByteArray("stored bytes") : QByteArray("<missing>"));
        QCOMPARE(hub.requestCount(u"/storage/file.bin"_qs), followed ? 1 : 0);
    }

    void onlyHttpAndHttpsAreFetched_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << u"file:///etc/hostname"_qs;
        QTest::newRow("ftp") << u"ftp://127.0.0.1/x"_qs;
        // The scheme is accepted here but the host is empty, which must give the same error as a
        // foreign scheme.
        QTest::newRow("no host") << u"http:///x"_qs;
    }
    void onlyHttpAndHttpsAreFetched() {
        QFETCH(QString, url);
        QTemporaryDir dir;
        QNetworkAccessManager network;
        const Ended ended = await([&] {
            return FileDownloader::download(network, QUrl(url), dir.filePath(u"x"_qs), {}, nullptr, {});
        });
        QCOMPARE(ended.error, u"unsupported URL"_qs);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // The cancellation comes from another thread, as the install's does, while the server holds the
    // transfer open; the partial file is discarded and the connection closed.
    void cancelDuringTransfer() {
        FakeHub hub;
        FakeHub::Response response;
        response.generatedSize = 1'000'000;
        // The server stops at 300,000 of 1,000,000 bytes and stays silent, so the transfer cannot
        // complete before the cancel arrives.
        response.sendBytes = 300'000;
        response.then = FakeHub::Response::Then::stall;
        hub.setResponse(u"/big.bin"_qs, response);
        QTemporaryDir dir;
        QNetworkAccessManager network;
        Cancellation cancellation;
        // Creating the thread does not start it; the progress callback does that once the sent
        // bytes have come in.
        QThread* canceller = QThread::create([&] { cancellation.cancel(); });
        qint64 received = 0;
        const Ended ended = await([&] {
            return FileDownloader::download(
                network, hub.baseUrl().resolved(QUrl(u"/big.bin"_qs)), dir.filePath(u"big.bin"_qs),
                [&](qint64 bytes) {
                    received = bytes;
                    // The callback may run again while the thread works or after it ended.
                    // Checking both states starts it once.
                    if (bytes >= 300'000 && !canceller->isRunning() && !canceller->isFinished())
                        canceller->start();
                },
                &cancellation, {.stallTimeout = 10s});
        });
        // The thread must have ended before it is deleted, since destroying a running QThread
        // aborts the program.
        canceller->wait();
        delete canceller;
        // Had the cancel gone unnoticed, the 10 s stall timeout would have ended the download with
        // this flag unset.
        QVERIFY(ended.cancelled);
        QCOMPARE(received, 300'000);
        QVERIFY(QDir(dir.path()).isEmpty());
        // The hub may notice the closed connection only after the download has ended, so this
        // check keeps the event loop running until the count arrives.
        QTRY_COMPARE(hub.droppedByClient(), 1);
    }

    void alreadyCancelledSendsNoRequest() {
        FakeHub hub;
        hub.setFile(u"/a"_qs, "a");
        QTemporaryDir dir;
        QNetworkAccessManager network;
        Cancellation cancellation;
        // Cancelled before the call, so the download has to look at the flag before it sends
        // anything.
        cancellation.cancel();
        const Ended ended = await([&] {
            return FileDownloader::download(network, hub.baseUrl().resolved(QUrl(u"/a"_qs)),
                                            dir.filePath(u"a"_qs), {}, &cancellation, {});
        });
        QVERIFY(ended.cancelled);
        // The hub serves this path, so an empty request list shows that the server was not
        // contacted.
        QVERIFY(hub.requests().isEmpty());
    }

    // Direct downloads of links: the file's name comes from the link or the media type, and whatever
    // ends the download, the folder holds the finished file or nothing.
    void downloadFile_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<qint64>("sendBytes"); // then the server holds the connection open
        QTest::addColumn<qint64>("maxFileSize");
        QTest::addColumn<QString>("outcome"); // the file's name, or the error
        // Stands for sending the whole body, as opposed to a byte count after which the server
        // falls silent.
        const qint64 all = -1;
        const qint64 big = defaultMaxDownloadSize();
        const QString unsupported = u"Paste a YouTube, Apple Podcasts, podcast feed or audio file link."_qs;
        QTest::newRow("extension from the link")
            << u"/talk.mp3"_qs << 200 << QByteArray("audio/mpeg") << qint64(2'500'000) << true << all << big
            << u"source.mp3"_qs;
        // The extension is taken from the path without the query and put in lower case:
        // "/talk.FLAC?x=1" gives "flac".
        QTest::newRow("upper-case extension")
            << u"/talk.FLAC?x=1"_qs << 200 << QByteArray("audio/flac") << qint64(10) << true << all << big
            << u"source.flac"_qs;
        QTest::newRow("no extension, audio/mpeg")
            << u"/episode"_qs << 200 << QByteArray("audio/mpeg") << qint64(10) << true << all << big
            << u"source.mp3"_qs;
        QTest::newRow("no extension, audio/mp4")
            << u"/episode"_qs << 200 << QByteArray("audio/mp4") << qint64(10) << true << all << big
            << u"source.m4a"_qs;
        QTest::newRow("no extension, audio/x-wav")
            << u"/episode"_qs << 200 << QByteArray("audio/x-wav") << qint64(10) << true << all << big
            << u"source.wav"_qs;
        // A media type that names no audio format falls back to mp3, as does a missing one in the
        // next row.
        QTest::newRow("no extension, octet-stream")
            << u"/episode"_qs << 200 << QByteArray("application/octet-stream") << qint64(10) << true << all
            << big << u"source.mp3"_qs;
        QTest::newRow("no media type") << u"/episode"_qs << 200 << QByteArray() << qint64(10) << true << all
                                       << big << u"source.mp3"_qs;
        // Six letters are not accepted as an extension, so the media type decides. Its parameter
        // is ignored: "audio/mp4; charset=binary" gives m4a.
        QTest::newRow("six-letter extension")
            << u"/clip.abcdef"_qs << 200 << QByteArray("audio/mp4; charset=binary") << qint64(10) << true
            << all << big << u"source.m4a"_qs;
        // The hyphen rules out "m-4a" as an extension, so the name follows audio/aac.
        QTest::newRow("extension with other characters")
            << u"/clip.m-4a"_qs << 200 << QByteArray("audio/aac") << qint64(10) << true << all << big
            << u"source.aac"_qs;
        // An extension in the link is enough; the media type need not be audio.
        QTest::newRow("feed served as XML")
            << u"/feed.xml"_qs << 200 << QByteArray("application/rss+xml") << qint64(10) << true << all << big
            << u"source.xml"_qs;
        QTest::newRow("empty body") << u"/a.ogg"_qs << 200 << QByteArray("audio/ogg") << qint64(0) << true
                                    << all << big << u"source.ogg"_qs;
        // The body is HTML as in the next row, but the status is judged first, so the error names
        // 404 and not an unsupported link.
        QTest::newRow("404") << u"/gone.mp3"_qs << 404 << QByteArray("text/html") << qint64(120) << true << all
                             << big << u"Download failed: the server answered 404"_qs;
        QTest::newRow("web page") << u"/page"_qs << 200 << QByteArray("text/html; charset=utf-8")
                                  << qint64(3'000'000) << true << all << big << unsupported;
        // 3000 announced bytes exceed the limit of 2048, which the message shows as 2 KiB.
        QTest::newRow("announced beyond the limit")
            << u"/big.mp3"_qs << 200 << QByteArray("audio/mpeg") << qint64(3000) << true << all << qint64(2048)
            << u"Download failed: the file is larger than 2 KiB"_qs;
        // Without an announced length the excess shows only while receiving: 3,000,000 bytes pass
        // the limit of 2,097,152 on the way.
        QTest::newRow("grown beyond the limit")
            << u"/big.mp3"_qs << 200 << QByteArray("audio/mpeg") << qint64(3'000'000) << false << all
            << qint64(2 * 1024 * 1024) << u"Download failed: the file is larger than 2 MiB"_qs;
        // 500,000 bytes are still owed when the server goes silent, so the stall timeout has to
        // end the transfer.
        QTest::newRow("stall") << u"/slow.mp3"_qs << 200 << QByteArray("audio/mpeg") << qint64(2'000'000)
                               << true << qint64(1'500'000) << big << u"The request timed out."_qs;
    }
    void downloadFile() {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(qint64, size);
        QFETCH(bool, announceLength);
        QFETCH(qint64, sendBytes);
        QFETCH(qint64, maxFileSize);
        QFETCH(QString, outcome);

        FakeHub hub;
        auto response = FakeHub::Response::answer(status);
        response.generatedSize = size;
        response.contentType = contentType;
        response.announceLength = announceLength;
        response.sendBytes = sendBytes;
        // The connection stays open after the body in every row, so a complete file has to be
        // recognized by its announced length and not by the server closing.
        response.then = FakeHub::Response::Then::stall;
        hub.setResponse(target, response);
        QTemporaryDir dir;
        QNetworkAccessManager network;
        QString name;
        // Written as a coroutine because the file name is the awaited result and has to be stored
        // before the helper returns.
        const Ended ended = await([&]() -> QCoro::Task<> {
            name = co_await FileDownloader::downloadFile(network, QUrl(hub.baseUrl().toString() + target),
                                                         dir.path(), {}, nullptr,
                                                         {.stallTimeout = 300ms, .maxFileSize = maxFileSize});
        });

        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Tells the two kinds of outcome apart: no error text in the table starts with "source.",
        // and each expected file name does.
        if (outcome.startsWith(u"source."_qs)) {
            QCOMPARE(ended.error, QString());
            QCOMPARE(name, outcome);
            QCOMPARE(left, QStringList{outcome});
            QCOMPARE(readFile(dir.filePath(outcome)), pattern(size));
        } else {
            QCOMPARE(ended.error, outcome);
            // A failure must leave the folder empty, including the rows that had already received
            // part of the body.
            QCOMPARE(left, QStringList());
        }
    }

    // A redirect is followed only to http and https; the file is not created for a refused one.
    void downloadFileRedirects() {
        FakeHub hub;
        auto redirect = FakeHub::Response::answer(302);
        redirect.location = "file:///etc/hostname";
        hub.setResponse(u"/a.mp3"_qs, redirect);
        auto moved = FakeHub::Response::answer(302);
        moved.location = "/storage/b";
        hub.setResponse(u"/b.mp3"_qs, moved);
        hub.setFile(u"/storage/b"_qs, "stored bytes");
        QTemporaryDir dir;
        QNetworkAccessManager network;
        QString name;
        Ended ended = await([&]() -> QCoro::Task<> {
            co_await FileDownloader::downloadFile(network, hub.baseUrl().resolved(QUrl(u"/a.mp3"_qs)), dir.path(),
                                                  {}, nullptr, {});
        });
        // The text is left open here; what counts is that the download fails and creates no file.
        QVERIFY(!ended.error.isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());

        ended = await([&]() -> QCoro::Task<> {
            name = co_await FileDownloader::downloadFile(network, hub.baseUrl().resolved(QUrl(u"/b.mp3"_qs)),
                                                         dir.path(), {}, nullptr, {});
        });
        QCOMPARE(ended.error, QString());
        QCOMPARE(name, u"source.mp3"_qs); // named after the link, not where it led
        QCOMPARE(readFile(dir.filePath(name)), QByteArray("stored bytes"));
    }

    // Progress comes at block boundaries, only with an announced length, spaced by the interval on the
    // given clock (each reading moves it on by `step`), then 1.0 once.
    void downloadFileProgress_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<QList<double>>("reports");
        // The rows are sized in the downloader's own block length, so block boundaries fall where
        // the expected fractions need them.
        const qint64 block = LinkImporter::chunkSize;
        // Without a total no fraction can be computed, so the closing 1.0 is the one report.
        QTest::newRow("no length") << 3 * block << false << 200 << QList<double>{1.0};
        QTest::newRow("under one block") << block - 1 << true << 200 << QList<double>{1.0};
        // Block 1 reports 1/3. Block 2 follows 0.2 s later, too soon for another report. Block 3
        // comes 0.4 s after the first and reports 3/3, then the end adds its own 1.0.
        QTest::newRow("three blocks, 0.2 s apart")
            << 3 * block << true << 200 << QList<double>{1.0 / 3, 1.0, 1.0};
        // Block 3 is now just 0.2 s after the first report and stays silent, so the single 1.0 is
        // the closing one.
        QTest::newRow("three blocks, 0.1 s apart") << 3 * block << true << 100 << QList<double>{1.0 / 3, 1.0};
        // Each gap of 0.35 s is long enough, so all three full blocks report: 1 of 3.5 blocks is
        // 2/7, then 4/7 and 6/7. The last half block reaches no boundary and is covered by the
        // closing 1.0.
        QTest::newRow("three and a half blocks, 0.35 s apart")
            << 3 * block + block / 2 << true << 350 << QList<double>{2.0 / 7, 4.0 / 7, 6.0 / 7, 1.0};
    }
    void downloadFileProgress() {
        QFETCH(qint64, size);
        QFETCH(bool, announceLength);
        QFETCH(int, stepMs);
        QFETCH(QList<double>, reports);
        FakeHub hub;
        auto response = FakeHub::Response::answer(200);
        response.generatedSize = size;
        response.announceLength = announceLength;
        hub.setResponse(u"/a.mp3"_qs, response);
        QTemporaryDir dir;
        QNetworkAccessManager network;
        // A clock of the test's own makes the spacing independent of real network speed. It moves
        // when it is read, not as time passes.
        std::chrono::nanoseconds clock{0};
        QList<double> seen;
        const Ended ended = await([&]() -> QCoro::Task<> {
            co_await FileDownloader::downloadFile(
                network, hub.baseUrl().resolved(QUrl(u"/a.mp3"_qs)), dir.path(),
                [&](double fraction) { seen.append(fraction); }, nullptr,
                {.now = [&] { return clock += std::chrono::milliseconds(stepMs); }});
        });
        QCOMPARE(ended.error, QString());
        QCOMPARE(seen, reports);
        // Confirms that the whole file arrived, also in rows where few reports were due.
        QCOMPARE(QFileInfo(dir.filePath(u"source.mp3"_qs)).size(), size);
    }

    // A file size limit makes the kernel refuse writes past it, for root too.
    void diskRefusesWrite() {
        FakeHub hub;
        FakeHub::Response response;
        response.generatedSize = 2'000'000;
        hub.setResponse(u"/big.bin"_qs, response);
        QTemporaryDir dir;
        QNetworkAccessManager network;

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going past the limit raises SIGXFSZ, which kills the process by default. With the signal
        // ignored the write fails with an error instead, so this must come before the limit is
        // set.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Lowers the soft limit only. The hard limit stays, which allows the old value to be
        // restored without privileges. 500,000 bytes are a quarter of the body, so the refusal
        // comes during the transfer.
        limited.rlim_cur = 500'000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const Ended ended = await([&] {
            return FileDownloader::download(network, hub.baseUrl().resolved(QUrl(u"/big.bin"_qs)),
                                            dir.filePath(u"big.bin"_qs), {}, nullptr, {});
        });
        // The limit applies to the whole process, and a failing check returns from the test at
        // once. Restoring before the checks keeps the limit from reaching later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        // A refused write must count as a failure and not as a cancellation, and the partial file
        // must be gone.
        QVERIFY2(!ended.error.isEmpty() && !ended.cancelled, qPrintable(ended.error));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // The listing's status is not looked at, so an error page reaches the decoder; a broken connection
    // is still a failure.
    void fetchKeepsErrorPagesButNotBrokenTransfers() {
        FakeHub hub;
        hub.setResponse(u"/missing"_qs,
                        FakeHub::Response::answer(404, R"({"error":"Repository not found"})"));
        // Only 100 of 10,000 bytes are sent before the connection closes, so the body is
        // incomplete although the status is 200.
        auto cut = FakeHub::Response::answer(200, QByteArray(10'000, 'x'));
        cut.sendBytes = 100;
        cut.then = FakeHub::Response::Then::close;
        hub.setResponse(u"/cut"_qs, cut);
        QNetworkAccessManager network;

        QByteArray body;
        Ended ended = await([&]() -> QCoro::Task<> {
            body = co_await FileDownloader::fetch(network, hub.baseUrl().resolved(QUrl(u"/missing"_qs)),
                                                  nullptr, {});
        });
        // The 404 raises no error here, unlike in the file downloads; the caller gets the body
        // exactly as sent.
        QCOMPARE(ended.error, QString());
        QCOMPARE(body, QByteArray(R"({"error":"Repository not found"})"));

        ended = await([&]() -> QCoro::Task<> {
            co_await FileDownloader::fetch(network, hub.baseUrl().resolved(QUrl(u"/cut"_qs)), nullptr, {});
        });
        QCOMPARE(ended.error, u"The network connection was lost."_qs);

        // The same 32-byte answer is now over a limit of 10 bytes, so fetch fails instead of
        // returning a shortened body.
        ended = await([&]() -> QCoro::Task<> {
            co_await FileDownloader::fetch(network, hub.baseUrl().resolved(QUrl(u"/missing"_qs)), nullptr,
                                           {.maxMemoryBody = 10});
        });
        QCOMPARE(ended.error, u"The server sent more data than expected."_qs);
    }
};

// The downloads need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestFileDownloader)
#include "tst_filedownloader.moc"
