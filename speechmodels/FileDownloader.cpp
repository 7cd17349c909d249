#include "speechmodels/FileDownloader.h"

#include "audio/Cancellation.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <memory>

namespace talvo {

namespace {

// Lets the transfer thread run ahead of the disk by a bounded amount only.
constexpr qint64 readBufferSize = 4 * 1024 * 1024;
constexpr qint64 chunkSize = 256 * 1024;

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

} // namespace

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
    m_reply->setReadBufferSize(readBufferSize);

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
        throw DownloadError::refused(*m_refusedStatus);
    if (m_error)
        throw *m_error;
    if (reply->error() == QNetworkReply::OperationCanceledError && cancellation &&
        cancellation->isCancelled())
        throw DownloadError::cancelledError();
    if (reply->error() == QNetworkReply::RemoteHostClosedError)
        throw DownloadError(connectionLost());
    if (m_file) {
        const std::optional<int> status = httpStatus(reply);
        if (status && !isSuccess(*status))
            throw DownloadError::refused(*status);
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
}

bool FileDownloader::statusRefused() {
    if (m_statusChecked || !m_file)
        return m_refusedStatus.has_value();
    m_statusChecked = true;
    const std::optional<int> status = httpStatus(m_reply);
    // An error page is not the file: it is read and dropped, never written.
    if (status && !isSuccess(*status))
        m_refusedStatus = status;
    return m_refusedStatus.has_value();
}

void FileDownloader::receive() {
    if (!m_reply || m_error || m_reply->bytesAvailable() <= 0)
        return;
    m_stallTimer->start();
    if (statusRefused()) {
        m_reply->readAll();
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

void FileDownloader::fail(DownloadError error) {
    if (m_error)
        return;
    m_error = std::move(error);
    if (m_reply)
        m_reply->abort();
}

} // namespace talvo
