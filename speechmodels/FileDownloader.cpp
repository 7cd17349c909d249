#include "speechmodels/FileDownloader.h"

#include "model/Cancellation.h"
#include "model/LinkImporterTypes.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace talvo {

namespace {

// Lets the transfer thread run ahead of the disk by a bounded amount only.
constexpr qint64 readBufferSize = 4 * 1024 * 1024;
constexpr qint64 chunkSize = 256 * 1024;
// How far a direct download's transfer thread may run ahead of its block. The network layer holds
// several times this much in flight between its threads (a 1 MiB limit cost 6-9 MiB of resident memory
// over a 1 GB download, 256 KiB costs 3-4 MiB including the block), and loopback throughput only drops
// below this size (64 KiB gave about half).
constexpr qint64 directReadAhead = 256 * 1024;

QString connectionLost() {
    return QStringLiteral("The network connection was lost.");
}

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

std::optional<int> httpStatus(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

// Errors below 100 mean no complete response arrived (refused, closed, timed out, ...); the higher ones
// only restate the HTTP status of a response that did arrive.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && int(error) < 100;
}

using LinkImporter::LinkError;

std::chrono::nanoseconds steadyNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

bool isLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

LinkError tooLarge(qint64 limit) {
    return LinkError::download(QStringLiteral("the file is larger than ") +
                               QLocale::c().formattedDataSize(limit, 0));
}

} // namespace

qint64 defaultMaxDownloadSize() {
    return qint64(TALVO_MAX_DOWNLOAD_SIZE);
}

QString FileDownloader::extensionFor(const QUrl& url, const QString& mimeType) {
    // Only letters and digits: the extension becomes part of a file name.
    const QString fromPath = QFileInfo(url.path()).suffix().toLower();
    if (!fromPath.isEmpty() && fromPath.size() <= 5 && std::all_of(fromPath.begin(), fromPath.end(), isLetterOrDigit))
        return fromPath;
    const QString mime = mimeType.toLower();
    static const std::pair<const char*, const char*> byMime[] = {
        {"mpeg", "mp3"}, {"mp4", "m4a"}, {"m4a", "m4a"}, {"wav", "wav"}, {"aac", "aac"}};
    for (const auto& [part, extension] : byMime)
        if (mime.contains(QLatin1String(part)))
            return QString::fromLatin1(extension);
    return QStringLiteral("mp3");
}

DownloadError DownloadError::refused(int httpStatus) {
    DownloadError error(QStringLiteral("Download failed: server answered %1").arg(httpStatus));
    error.m_httpStatus = httpStatus;
    return error;
}

bool FileDownloader::isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

FileDownloader::FileDownloader(QNetworkAccessManager& network, Options options)
    : m_network(network), m_options(options) {}

FileDownloader::~FileDownloader() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (m_file) {
        m_file->cancelWriting();
        delete m_file;
    }
}

QCoro::Task<> FileDownloader::download(QNetworkAccessManager& network, QUrl url, QString destination,
                                       std::function<void(qint64)> onBytes, const Cancellation* cancellation,
                                       Options options) {
    std::unique_ptr<FileDownloader> downloader(new FileDownloader(network, options));
    downloader->m_onBytes = std::move(onBytes);
    downloader->m_file = new QSaveFile(destination);
    if (!isFetchable(url))
        throw DownloadError(QStringLiteral("unsupported URL"));
    if (!downloader->m_file->open(QIODevice::WriteOnly))
        throw DownloadError(downloader->m_file->errorString());

    co_await downloader->run(url, cancellation);

    if (!downloader->m_file->commit())
        throw DownloadError(downloader->m_file->errorString());
}

QCoro::Task<QString> FileDownloader::downloadFile(QNetworkAccessManager& network, QUrl url, QString folder,
                                                 std::function<void(double)> progress,
                                                 const Cancellation* cancellation, Options options) {
    std::unique_ptr<FileDownloader> downloader(new FileDownloader(network, options));
    if (!isFetchable(url))
        throw LinkError::unsupported();
    downloader->m_toFile = true;
    downloader->m_link = url;
    downloader->m_folder = std::move(folder);
    downloader->m_progress = std::move(progress);
    if (!downloader->m_options.now)
        downloader->m_options.now = steadyNow;

    co_await downloader->run(url, cancellation);

    if (!downloader->m_file->commit())
        throw DownloadError(downloader->m_file->errorString());
    downloader->reportProgress(true);
    co_return downloader->m_fileName;
}

QCoro::Task<QByteArray> FileDownloader::fetch(QNetworkAccessManager& network, QUrl url,
                                              const Cancellation* cancellation, Options options) {
    Body body = co_await fetchBody(network, std::move(url), cancellation, options);
    co_return std::move(body.bytes);
}

QCoro::Task<FileDownloader::Body> FileDownloader::fetchBody(QNetworkAccessManager& network, QUrl url,
                                                            const Cancellation* cancellation,
                                                            Options options) {
    std::unique_ptr<FileDownloader> downloader(new FileDownloader(network, options));
    if (!isFetchable(url))
        throw DownloadError(QStringLiteral("unsupported URL"));
    co_await downloader->run(url, cancellation);
    co_return Body{std::move(downloader->m_body), std::move(downloader->m_mimeType)};
}

QCoro::Task<> FileDownloader::run(const QUrl& url, const Cancellation* cancellation) {
    if (cancellation && cancellation->isCancelled())
        throw DownloadError::cancelledError();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network.get(request);
    // A direct download's memory stays a block and a short read-ahead, whatever the file's size.
    m_reply->setReadBufferSize(m_toFile ? directReadAhead : readBufferSize);

    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(m_options.stallTimeout);
    connect(m_stallTimer, &QTimer::timeout, this,
            [this] { fail(DownloadError(QStringLiteral("The request timed out."))); });
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownloader::receive);
    // Raised from another thread, the cancellation reaches the reply through this thread's event loop.
    if (cancellation)
        connect(cancellation, &Cancellation::cancelled, m_reply, &QNetworkReply::abort);
    m_stallTimer->start();

    // The flag may have been raised between the first look and the connection above.
    if (cancellation && cancellation->isCancelled())
        m_reply->abort();
    if (!m_reply->isFinished())
        co_await qCoro(m_reply, &QNetworkReply::finished);
    m_stallTimer->stop();
    receive();

    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    m_mimeType = QString::fromLatin1(reply->rawHeader("Content-Type").split(';').first()).trimmed().toLower();
    reply->disconnect(this);
    reply->deleteLater();

    if (m_refusedStatus)
        std::rethrow_exception(refusal(*m_refusedStatus));
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_error)
        throw *m_error;
    if (reply->error() == QNetworkReply::OperationCanceledError && cancellation &&
        cancellation->isCancelled())
        throw DownloadError::cancelledError();
    if (reply->error() == QNetworkReply::RemoteHostClosedError)
        throw DownloadError(connectionLost());
    if (m_file || m_toFile) {
        const std::optional<int> status = httpStatus(reply);
        if (status && !isSuccess(*status))
            std::rethrow_exception(refusal(*status));
        if (reply->error() != QNetworkReply::NoError)
            throw DownloadError(reply->errorString());
    } else if (isTransportError(reply->error()) || !httpStatus(reply)) {
        throw DownloadError(reply->errorString());
    }
    // A server that closes the connection early can pass for the end of the body; the announced length
    // tells them apart (unless the body was compressed on the way, when the length is not the body's).
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && reply->rawHeader("Content-Encoding").isEmpty() &&
        length.toLongLong() != m_written)
        throw DownloadError(connectionLost());
    if (m_toFile) {
        // An empty body never opened the file; the rest of the last block is still in memory.
        m_reply = reply;
        const bool ready = (m_file || openTarget()) && flushBlock();
        m_reply = nullptr;
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (!ready || m_error)
            throw m_error.value_or(DownloadError(connectionLost()));
    }
}

std::exception_ptr FileDownloader::refusal(int status) const {
    // A link's download words it as the link importer's error; a model file's keeps its status.
    if (m_toFile)
        return std::make_exception_ptr(LinkError::download(QStringLiteral("the server answered %1").arg(status)));
    return std::make_exception_ptr(DownloadError::refused(status));
}

bool FileDownloader::openTarget() {
    const QString mimeType = QString::fromLatin1(m_reply->rawHeader("Content-Type")).trimmed().toLower();
    if (mimeType.startsWith(QLatin1String("text/html"))) {
        fail(std::make_exception_ptr(LinkError::unsupported()));
        return false;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_expected = length.isValid() ? length.toLongLong() : 0;
    if (m_expected > m_options.maxFileSize) {
        fail(std::make_exception_ptr(tooLarge(m_options.maxFileSize)));
        return false;
    }
    m_fileName = QStringLiteral("source.") + extensionFor(m_link, mimeType.section(u';', 0, 0));
    m_file = new QSaveFile(QDir(m_folder).filePath(m_fileName));
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(DownloadError(m_file->errorString()));
        return false;
    }
    // Allocated at its exact size: growing an empty array would reserve twice as much.
    m_block = QByteArray(LinkImporter::chunkSize, Qt::Uninitialized);
    return true;
}

bool FileDownloader::flushBlock() {
    for (qint64 at = 0; at < m_blockFilled;) {
        const qint64 n = m_file->write(m_block.constData() + at, m_blockFilled - at);
        if (n <= 0) {
            fail(DownloadError(m_file->errorString()));
            return false;
        }
        at += n;
    }
    m_flushed += m_blockFilled;
    m_blockFilled = 0;
    return true;
}

void FileDownloader::reportProgress(bool final) {
    if (!m_progress)
        return;
    if (final) {
        m_progress(1.0);
        return;
    }
    const std::chrono::nanoseconds now = m_options.now();
    if (m_expected <= 0 || (m_lastReport && now - *m_lastReport <= LinkImporter::progressInterval))
        return;
    m_lastReport = now;
    m_progress(double(m_flushed) / double(m_expected));
}

bool FileDownloader::statusRefused() {
    if (m_statusChecked || !(m_file || m_toFile))
        return m_refusedStatus.has_value();
    m_statusChecked = true;
    const std::optional<int> status = httpStatus(m_reply);
    // An error page is not the file: it is read and dropped, never written.
    if (status && !isSuccess(*status))
        m_refusedStatus = status;
    return m_refusedStatus.has_value();
}

void FileDownloader::receive() {
    if (!m_reply || m_error || m_failure || m_reply->bytesAvailable() <= 0)
        return;
    m_stallTimer->start();
    if (statusRefused()) {
        m_reply->readAll();
        return;
    }
    if (m_toFile) {
        receiveBlocks();
        return;
    }
    while (m_reply && m_reply->bytesAvailable() > 0 && !m_error) {
        const QByteArray chunk = m_reply->read(chunkSize);
        if (m_file) {
            // A short write is retried: the next attempt reports why the disk refused the rest.
            for (qint64 at = 0; at < chunk.size();) {
                const qint64 n = m_file->write(chunk.constData() + at, chunk.size() - at);
                if (n <= 0) {
                    fail(DownloadError(m_file->errorString()));
                    return;
                }
                at += n;
            }
        } else {
            if (m_body.size() + chunk.size() > m_options.maxMemoryBody) {
                fail(DownloadError(QStringLiteral("The server sent more data than expected.")));
                return;
            }
            m_body.append(chunk);
        }
        m_written += chunk.size();
        if (m_onBytes)
            m_onBytes(m_written);
    }
}

void FileDownloader::receiveBlocks() {
    if (!m_file && !openTarget())
        return;
    while (m_reply && m_reply->bytesAvailable() > 0 && !m_error && !m_failure) {
        const qint64 n = m_reply->read(m_block.data() + m_blockFilled, m_block.size() - m_blockFilled);
        if (n <= 0)
            return;
        m_blockFilled += n;
        m_written += n;
        if (m_written > m_options.maxFileSize) {
            fail(std::make_exception_ptr(tooLarge(m_options.maxFileSize)));
            return;
        }
        if (m_blockFilled == m_block.size()) {
            if (!flushBlock())
                return;
            reportProgress(false);
        }
    }
}

void FileDownloader::fail(DownloadError error) {
    if (m_error || m_failure)
        return;
    m_error = std::move(error);
    if (m_reply)
        m_reply->abort();
}

void FileDownloader::fail(std::exception_ptr error) {
    if (m_error || m_failure)
        return;
    m_failure = std::move(error);
    if (m_reply)
        m_reply->abort();
}

} // namespace talvo
