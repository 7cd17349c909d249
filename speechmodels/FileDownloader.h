#pragma once

// One HTTP(S) download as a single awaitable, cancellable operation.
//
// `download` and `downloadFile` stream the body straight into a temporary file next to the destination
// and rename it into place only when the transfer succeeded, so memory use does not grow with the file and
// a failed or cancelled transfer never leaves a partial file under the destination's name. Everything
// happens in the calling thread's event loop, through the QNetworkAccessManager the caller owns in that
// thread.

#include "model/UserError.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

namespace talvo {

class Cancellation;

/// The largest file `downloadFile` writes unless told otherwise (the build setting TALVO_MAX_DOWNLOAD_SIZE).
qint64 defaultMaxDownloadSize();

/// A transfer or file error, with the text the user sees. `isCancelled()` tells a cancelled transfer
/// from a failed one; `httpStatus()` is the status of a response the server refused the file with.
class DownloadError : public UserError {
public:
    explicit DownloadError(QString message, bool cancelled = false)
        : m_message(std::move(message)), m_cancelled(cancelled) {}
    static DownloadError cancelledError() { return DownloadError(QStringLiteral("cancelled"), true); }
    /// The final response's status was outside 200 to 299: "Download failed: server answered 404".
    static DownloadError refused(int httpStatus);

    QString message() const override { return m_message; }
    bool isCancelled() const { return m_cancelled; }
    std::optional<int> httpStatus() const { return m_httpStatus; }

private:
    QString m_message;
    bool m_cancelled;
    std::optional<int> m_httpStatus;
};

class FileDownloader : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// A transfer that receives no byte for this long fails.
        std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
        /// Upper bound of a body fetched into memory by `fetch`.
        qint64 maxMemoryBody = 32 * 1024 * 1024;
        /// Upper bound of a file written by `downloadFile`: a body announced or grown beyond it fails.
        qint64 maxFileSize = defaultMaxDownloadSize();
        /// The clock that spaces the progress reports of `downloadFile`; the steady clock when empty.
        std::function<std::chrono::nanoseconds()> now = {};
    };

    /// Downloads `url` to the file `destination`, replacing any file there once the transfer succeeded.
    /// `onBytes` receives the number of bytes of this file written so far. Fails with `DownloadError::refused`
    /// when the final response's status is outside 200 to 299, with a cancelled
    /// `DownloadError` when `cancellation` is raised, and with a `DownloadError` on network, timeout and
    /// file errors. Only http and https addresses are fetched.
    static QCoro::Task<> download(QNetworkAccessManager& network, QUrl url, QString destination,
                                  std::function<void(qint64)> onBytes, const Cancellation* cancellation,
                                  Options options);

    /// Fetches `url` into memory whatever its HTTP status (a hub's error page is decoded by the caller).
    /// Network, timeout, size and cancellation failures are as for `download`.
    static QCoro::Task<QByteArray> fetch(QNetworkAccessManager& network, QUrl url,
                                         const Cancellation* cancellation, Options options);

    /// A body fetched into memory, with the media type its response announced (lower case, without
    /// parameters; empty when none).
    struct Body {
        QByteArray bytes;
        QString mimeType;
    };
    /// `fetch`, keeping the announced media type.
    static QCoro::Task<Body> fetchBody(QNetworkAccessManager& network, QUrl url,
                                       const Cancellation* cancellation, Options options);

    /// Streams `url` into `folder` as "source." + `extensionFor(url, media type)` and returns that name.
    /// The status and the media type are checked before the file exists: a status outside 200 to 299
    /// fails with `LinkError::download` ("the server answered N"), an HTML page with
    /// `LinkError::unsupported`, and so does a body larger than `maxFileSize` (`download`, "the file is
    /// larger than …"). The body goes to disk in blocks of `LinkImporter::chunkSize`. `progress` receives
    /// the written fraction at block boundaries, at most once per `LinkImporter::progressInterval` and
    /// only when the response announced its length, then 1.0 once at the end. Transfer, timeout and file
    /// errors are as for `download`; nothing is left in the folder when the download fails.
    static QCoro::Task<QString> downloadFile(QNetworkAccessManager& network, QUrl url, QString folder,
                                             std::function<void(double)> progress,
                                             const Cancellation* cancellation, Options options);
    /// The extension a download gets: the link's path extension in lower case when it is 1 to 5 letters
    /// or digits, else one chosen by the media type ("mp3" when nothing fits).
    static QString extensionFor(const QUrl& url, const QString& mimeType);

    /// True for the address schemes this downloader fetches: http and https.
    static bool isFetchable(const QUrl& url);

    ~FileDownloader() override;

private:
    FileDownloader(QNetworkAccessManager& network, Options options);

    QCoro::Task<> run(const QUrl& url, const Cancellation* cancellation);
    void receive();
    void fail(DownloadError error);
    void fail(std::exception_ptr error);
    bool statusRefused();
    std::exception_ptr refusal(int status) const;
    // downloadFile: the checks made once the response's head is known, then the file; false when refused.
    bool openTarget();
    void receiveBlocks();
    bool flushBlock();
    void reportProgress(bool final);

    QNetworkAccessManager& m_network;
    Options m_options;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_stallTimer = nullptr;
    // Exactly one of the two sinks is used: a file for downloads, memory for fetches.
    QSaveFile* m_file = nullptr;
    QByteArray m_body;
    QString m_mimeType;
    std::function<void(qint64)> m_onBytes;
    qint64 m_written = 0;
    bool m_statusChecked = false;
    std::optional<DownloadError> m_error;
    std::exception_ptr m_failure; ///< a refusal that is not a DownloadError (downloadFile)
    std::optional<int> m_refusedStatus;

    // downloadFile only: the target folder, one block of the body and the progress it reports.
    bool m_toFile = false;
    QUrl m_link; ///< as requested: its extension names the file, wherever redirects lead
    QString m_folder;
    QString m_fileName;
    QByteArray m_block;
    qint64 m_blockFilled = 0;
    qint64 m_flushed = 0;
    qint64 m_expected = 0;
    std::function<void(double)> m_progress;
    std::optional<std::chrono::nanoseconds> m_lastReport;
};

} // namespace talvo
