// The install of one catalogue model from the model hub.

#include "speechmodels/FileDownloader.h"
#include "speechmodels/ModelManager.h"
#include "speechmodels/RemoteFile.h"
#include "model/LinkImporterTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace talvo {

namespace {

// What the engine loads; the repositories also hold other weight formats that it never reads.
const QStringList engineFiles = {QStringLiteral("config.json"), QStringLiteral("generation_config.json"),
                                 QStringLiteral("model.safetensors")};
const QStringList tokenizerFiles = {QStringLiteral("tokenizer.json"),
                                    QStringLiteral("tokenizer_config.json")};

// Transfers stop at this share of the bar; 1.0 is reported only after the swap, so a full bar
// means an installed model.
constexpr double lastModelFileProgress = 0.99;

// Encodes segment by segment so that the slashes stay separators: "a b/c#1.json" becomes
// "a%20b/c%231.json", whereas encoding the whole path would turn its slash into "%2F".
QString encodedPath(const QString& path) {
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

void makePath(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw DownloadError(QStringLiteral("Couldn't create the folder \u201C%1\u201D.").arg(folder));
}

// Earlier installs that stopped with the process leave their staging and swap folders behind.
void removeLeftovers(const QString& modelsFolder, const QString& id) {
    QDir dir(modelsFolder);
    // The patterns need the id followed by ".partial-" or ".old-", so the installed folder, named
    // by the bare id, never matches.
    const QStringList names =
        dir.entryList({id + QStringLiteral(".partial-*"), id + QStringLiteral(".old-*")},
                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        QDir(dir.filePath(name)).removeRecursively();
}

} // namespace

// `path` must start with a slash and already be percent-encoded. Trailing slashes of the base are
// cut so that the joint has exactly one, and strict parsing yields an invalid address for
// malformed text instead of repairing it.
QUrl ModelManager::hubAddress(const QString& path) const {
    QString base = m_hubBase.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path, QUrl::StrictMode);
}

// Both references are used after suspensions, so the caller must keep the model and the
// cancellation alive until the task ends; `runInstall` does so by holding them in its own frame.
QCoro::Task<> ModelManager::installModel(const Model& model, const Cancellation& cancellation) {
    const FileDownloader::Options options{m_stallTimeout};
    // Created here because a network manager must be used in the thread it belongs to, and this
    // runs on the install thread.
    QNetworkAccessManager network;
    const QString modelFolder = this->modelFolder(model.id);
    if (modelFolder.isEmpty())
        throw LinkImporter::LinkError::notFound(QStringLiteral("the model files"));

    // 1. The listing. Its status is not looked at: a hub's error page fails to decode.
    QString listingPath = QStringLiteral("/api/models/") + model.repository + QStringLiteral("/tree/main");
    if (!model.folder.isEmpty())
        listingPath += QLatin1Char('/') + model.folder;
    listingPath += QStringLiteral("?recursive=true");
    const QByteArray body =
        co_await FileDownloader::fetch(network, hubAddress(listingPath), &cancellation, options);
    const QList<RemoteFile> listing = RemoteFile::decodeListing(body);

    // 2. The files the engine needs. A listed path that would leave the model folder fails the install.
    struct Wanted {
        // `file.path` builds the hub address, while `relativePath` places the file inside the
        // staging folder.
        RemoteFile file;
        QString relativePath;
    };
    QList<Wanted> wanted;
    for (const RemoteFile& file : listing) {
        if (file.type != QLatin1String("file"))
            continue;
        const std::optional<QString> relative = RemoteFile::relativePath(model.folder, file.path);
        if (!relative)
            throw LinkImporter::LinkError::download(
                QStringLiteral("the model list names a file outside the model folder"));
        // The whole relative path is compared, so a "config.json" inside a subfolder of the
        // recursive listing is not taken.
        if (engineFiles.contains(*relative))
            wanted.append({file, *relative});
    }
    if (wanted.isEmpty())
        throw LinkImporter::LinkError::notFound(QStringLiteral("the model files"));

    qint64 total = 0;
    for (const Wanted& w : std::as_const(wanted))
        total += w.file.size.value_or(0);
    // The listing may give no sizes; at least 1 keeps the progress division below defined.
    total = std::max<qint64>(total, 1);

    // 3. A fresh staging folder beside the model folder, removed on any failure.
    makePath(m_modelsFolder);
    // Must run before the staging folder is created, whose name matches the same pattern.
    removeLeftovers(m_modelsFolder, model.id);
    QTemporaryDir staging(m_modelsFolder + QLatin1Char('/') + model.id + QStringLiteral(".partial-XXXXXX"));
    if (!staging.isValid())
        throw DownloadError(staging.errorString());

    // 4. The model files, one after another.
    qint64 done = 0;
    // Starts below zero so that the very first report, even at fraction 0, passes the 0.001 step.
    double reported = -1;
    for (const Wanted& w : std::as_const(wanted)) {
        if (cancellation.isCancelled())
            throw DownloadError::cancelledError();
        const QString destination = staging.filePath(w.relativePath);
        makePath(QFileInfo(destination).absolutePath());
        const QUrl address = hubAddress(QLatin1Char('/') + model.repository +
                                        QStringLiteral("/resolve/main/") + encodedPath(w.file.path));
        co_await FileDownloader::download(
            network, address, destination,
            [&, this](qint64 bytes) {
                // With 1,000,000 bytes in total, reports come at least 1,000 bytes apart. The cap
                // can be reached by a smaller step, say from 0.9895 to 0.99, so it is let through
                // once by the second condition.
                const double fraction = std::min(double(done + bytes) / double(total), lastModelFileProgress);
                // Thousands of reports a second tell a progress bar nothing more than this.
                if (fraction - reported >= 0.001 ||
                    (fraction == lastModelFileProgress && reported != fraction)) {
                    reported = fraction;
                    reportProgress(fraction, model);
                }
            },
            &cancellation, options);
        // A transfer can succeed and still be short of the listed size, so the file on disk is
        // measured; without a listed size there is nothing to compare.
        if (w.file.size) {
            const qint64 received = QFileInfo(destination).size();
            if (received != *w.file.size)
                throw LinkImporter::LinkError::download(QStringLiteral("%1 arrived with %2 of %3 bytes")
                                                            .arg(w.relativePath)
                                                            .arg(received)
                                                            .arg(*w.file.size));
        }
        // Adds the listed size, as `total` does, so both sums count the same files and a file
        // without a size moves neither.
        done += w.file.size.value_or(0);
    }

    // 5. The tokenizer files, fetched again on every install; each replaces its old copy only once whole.
    const QString tokenizerFolder = this->tokenizerFolder() + QStringLiteral("/models/") + model.tokenizer;
    makePath(tokenizerFolder);
    for (const QString& name : tokenizerFiles) {
        if (cancellation.isCancelled())
            throw DownloadError::cancelledError();
        const QUrl address =
            hubAddress(QLatin1Char('/') + model.tokenizer + QStringLiteral("/resolve/main/") + name);
        // No byte callback is passed: the model files alone move the progress.
        co_await FileDownloader::download(network, address, tokenizerFolder + QLatin1Char('/') + name, {},
                                          &cancellation, options);
    }

    // 6. The marker, then the swap: the old model stays in place until the new one is complete.
    QFile marker(staging.filePath(QStringLiteral(".complete")));
    // The marker stays empty, since `isInstalled` looks only at its existence. Written last, it
    // enters the model folder together with the finished files.
    if (!marker.open(QIODevice::WriteOnly) || !marker.flush())
        throw DownloadError(marker.errorString());
    marker.close();
    // The last point at which a cancellation stops the install; the swap below runs without
    // suspending.
    if (cancellation.isCancelled())
        throw DownloadError::cancelledError();

    QString retired;
    if (QFileInfo::exists(modelFolder)) {
        // The temporary folder only reserves a unique name. It is removed again so that the old
        // model can be renamed to that name.
        QTemporaryDir slot(m_modelsFolder + QLatin1Char('/') + model.id + QStringLiteral(".old-XXXXXX"));
        if (!slot.isValid())
            throw DownloadError(slot.errorString());
        retired = slot.path();
        // Without this, `slot` would delete the retired model at the end of this block, before the
        // new one is in place.
        slot.setAutoRemove(false);
        QDir().rmdir(retired);
        if (!QDir().rename(modelFolder, retired))
            throw DownloadError(
                QStringLiteral("Couldn't replace the model folder \u201C%1\u201D.").arg(model.id));
    }
    // From here the staging folder is cleaned up by hand: if the rename fails, it is deleted and
    // the retired model is moved back under its own name.
    staging.setAutoRemove(false);
    if (!QDir().rename(staging.path(), modelFolder)) {
        QDir(staging.path()).removeRecursively();
        if (!retired.isEmpty())
            QDir().rename(retired, modelFolder);
        throw DownloadError(
            QStringLiteral("Couldn't replace the model folder \u201C%1\u201D.").arg(model.id));
    }
    if (!retired.isEmpty())
        QDir(retired).removeRecursively();

    reportProgress(1.0, model);
}

} // namespace talvo
