#include "audio/Cancellation.h"
#include "speechmodels/FileDownloader.h"
#include "fakes/FakeHub.h"
#include "model/LinkImporterTypes.h"

#include <QDir>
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
    std::optional<int> httpStatus;
};

template <typename Work> Ended await(Work&& work, std::chrono::milliseconds limit = 20s) {
    Ended ended;
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await work();
        } catch (const DownloadError& error) {
            ended = {error.message(), error.isCancelled(), error.httpStatus()};
        } catch (const std::exception& error) {
            ended = {describe(error), false, std::nullopt};
        }
        done = true;
        loop.quit();
    };
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    auto task = run();
    if (!done)
        loop.exec();
    if (!done)
        qFatal("the download did not end");
    return ended;
}

QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = FakeHub::patternByte(i);
    return bytes;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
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
        writeFile(destination, "old");

        QNetworkAccessManager network;
        QList<qint64> reports;
        const Ended ended = await([&] {
            return FileDownloader::download(network, hub.baseUrl().resolved(QUrl(u"/file.bin"_qs)),
                                            destination, [&](qint64 bytes) { reports.append(bytes); },
                                            nullptr, {.stallTimeout = FakeHub::Response::Then(then) == FakeHub::Response::Then::stall ? 300ms : 10s});
        });

        QCOMPARE(ended.error, error);
        QVERIFY(!ended.cancelled);
        // A refused file carries the server's status; a transfer that broke off carries none.
        QCOMPARE(ended.httpStatus, status >= 300 ? std::optional<int>(status) : std::nullopt);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"file.bin"_qs});
        if (error.isEmpty()) {
            QCOMPARE(readFile(destination), pattern(size));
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
        QCOMPARE(readFile(destination), followed ? QByteArray("stored bytes") : QByteArray("<missing>"));
        QCOMPARE(hub.requestCount(u"/storage/file.bin"_qs), followed ? 1 : 0);
    }

    void onlyHttpAndHttpsAreFetched_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << u"file:///etc/hostname"_qs;
        QTest::newRow("ftp") << u"ftp://127.0.0.1/x"_qs;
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
        response.sendBytes = 300'000;
        response.then = FakeHub::Response::Then::stall;
        hub.setResponse(u"/big.bin"_qs, response);
        QTemporaryDir dir;
        QNetworkAccessManager network;
        Cancellation cancellation;
        QThread* canceller = QThread::create([&] { cancellation.cancel(); });
        qint64 received = 0;
        const Ended ended = await([&] {
            return FileDownloader::download(
                network, hub.baseUrl().resolved(QUrl(u"/big.bin"_qs)), dir.filePath(u"big.bin"_qs),
                [&](qint64 bytes) {
                    received = bytes;
                    if (bytes >= 300'000 && !canceller->isRunning() && !canceller->isFinished())
                        canceller->start();
                },
                &cancellation, {.stallTimeout = 10s});
        });
        canceller->wait();
        delete canceller;
        QVERIFY(ended.cancelled);
        QCOMPARE(received, 300'000);
        QVERIFY(QDir(dir.path()).isEmpty());
        QTRY_COMPARE(hub.droppedByClient(), 1);
    }

    void alreadyCancelledSendsNoRequest() {
        FakeHub hub;
        hub.setFile(u"/a"_qs, "a");
        QTemporaryDir dir;
        QNetworkAccessManager network;
        Cancellation cancellation;
        cancellation.cancel();
        const Ended ended = await([&] {
            return FileDownloader::download(network, hub.baseUrl().resolved(QUrl(u"/a"_qs)),
                                            dir.filePath(u"a"_qs), {}, &cancellation, {});
        });
        QVERIFY(ended.cancelled);
        QVERIFY(hub.requests().isEmpty());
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
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 500'000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const Ended ended = await([&] {
            return FileDownloader::download(network, hub.baseUrl().resolved(QUrl(u"/big.bin"_qs)),
                                            dir.filePath(u"big.bin"_qs), {}, nullptr, {});
        });
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY2(!ended.error.isEmpty() && !ended.cancelled, qPrintable(ended.error));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // The listing's status is not looked at, so an error page reaches the decoder; a broken connection
    // is still a failure.
    void fetchKeepsErrorPagesButNotBrokenTransfers() {
        FakeHub hub;
        hub.setResponse(u"/missing"_qs,
                        FakeHub::Response::answer(404, R"({"error":"Repository not found"})"));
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
        QCOMPARE(ended.error, QString());
        QCOMPARE(body, QByteArray(R"({"error":"Repository not found"})"));

        ended = await([&]() -> QCoro::Task<> {
            co_await FileDownloader::fetch(network, hub.baseUrl().resolved(QUrl(u"/cut"_qs)), nullptr, {});
        });
        QCOMPARE(ended.error, u"The network connection was lost."_qs);

        ended = await([&]() -> QCoro::Task<> {
            co_await FileDownloader::fetch(network, hub.baseUrl().resolved(QUrl(u"/missing"_qs)), nullptr,
                                           {.maxMemoryBody = 10});
        });
        QCOMPARE(ended.error, u"The server sent more data than expected."_qs);
    }
};

QTEST_GUILESS_MAIN(TestFileDownloader)
#include "tst_filedownloader.moc"
