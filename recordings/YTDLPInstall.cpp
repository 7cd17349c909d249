// Installing the YouTube downloader: its release downloaded beside the old copy, checked against the
// release's published sums and put in place in one rename, under the lock file every install and
// self-update of the tool takes.

#include "recordings/YTDLP.h"

#include "model/Cancellation.h"
#include "speechmodels/FileDownloader.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace talvo {

using LinkImporter::LinkError;
using namespace std::chrono_literals;

namespace {

const QString assetName = QStringLiteral("yt-dlp");
const QString sumsName = QStringLiteral("SHA2-256SUMS");
LinkError downloaderMissing() {
    return LinkError::download(QStringLiteral("couldn't get the YouTube downloader"));
}

// The expected digest of `name` in a sums file of "HEX  NAME" lines (a "*" before the name marks binary
// mode).
std::optional<QByteArray> publishedSum(const QByteArray& sums, const QString& name) {
    static const QRegularExpression line(QStringLiteral(R"(^([0-9a-fA-F]{64}) [ *]?(.+?)\r?$)"),
                                         QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromUtf8(sums));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.captured(2).trimmed() == name)
            return match.captured(1).toLatin1().toLower();
    }
    return std::nullopt;
}

std::optional<QByteArray> fileSum(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

} // namespace

// Waits for the lock beside the tool without holding up the thread's event loop.
QCoro::Task<std::unique_ptr<QLockFile>> YTDLP::lockTool(const Cancellation* cancellation) const {
    auto lock = std::make_unique<QLockFile>(m_settings.toolPath + QStringLiteral(".lock"));
    // A slow install may take minutes; only a holder that has died makes the lock stale.
    lock->setStaleLockTime(0);
    while (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            throw DownloadError(QStringLiteral("Couldn't lock %1.").arg(lock->fileName()));
        if (cancellation && cancellation->isCancelled())
            throw DownloadError::cancelledError();
        co_await QCoro::sleepFor(50ms);
    }
    co_return lock;
}

void YTDLP::makeToolFolder() const {
    const QString folder = QFileInfo(m_settings.toolPath).absolutePath();
    if (!QDir().mkpath(folder))
        throw DownloadError(QStringLiteral("Couldn't create the folder “%1”.").arg(folder));
}

QCoro::Task<> YTDLP::install(const Cancellation* cancellation) {
    makeToolFolder();
    const std::unique_ptr<QLockFile> lock = co_await lockTool(cancellation);
    co_await installLocked(cancellation);
}

QCoro::Task<> YTDLP::installLocked(const Cancellation* cancellation) {
    const QString toolPath = m_settings.toolPath;
    const auto asset = [this](const QString& name) {
        QUrl url = m_settings.releaseBase;
        url.setPath(url.path() + QLatin1Char('/') + name);
        return url;
    };

    const QByteArray sums = co_await FileDownloader::fetch(m_network, asset(sumsName), cancellation,
                                                           {.maxMemoryBody = 1024 * 1024});
    const std::optional<QByteArray> expected = publishedSum(sums, assetName);
    if (!expected)
        throw downloaderMissing();

    // The new copy is checked beside the old one and replaces it in one rename, so a running import never
    // sees a partly written or unchecked tool.
    const QString staging = toolPath + QStringLiteral(".download");
    struct RemoveStaging {
        QString path;
        ~RemoveStaging() { QFile::remove(path); }
    } removeStaging{staging};
    try {
        co_await FileDownloader::download(m_network, asset(assetName), staging, {}, cancellation, {});
    } catch (const DownloadError& error) {
        if (error.httpStatus())
            throw downloaderMissing();
        throw;
    }
    if (fileSum(staging) != expected)
        throw downloaderMissing();

    QFile file(staging);
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther;
    if (!file.setPermissions(executable))
        throw DownloadError(file.errorString());
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(toolPath).constData()) != 0)
        throw DownloadError(QString::fromLocal8Bit(std::strerror(errno)));
    noteUpdated();
}

} // namespace talvo
