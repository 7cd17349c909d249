/*
 * Decodes the model hub's listing into RemoteFile values and maps listed paths to paths below a
 * local folder. Decoding is all or nothing: one malformed entry throws and the entries read before
 * it are lost. It takes paths as they come; relativePath judges them, and answers with an empty
 * optional instead of throwing.
 */
#include "speechmodels/RemoteFile.h"

#include "speechmodels/FileDownloader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace talvo {

namespace {

[[noreturn]] void undecodable() {
    throw DownloadError(QStringLiteral("The data couldn't be read because it isn't in the correct format."));
}

} // namespace

QList<RemoteFile> RemoteFile::decodeListing(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        undecodable();
    QList<RemoteFile> files;
    const QJsonArray entries = document.array();
    files.reserve(entries.size());
    for (const QJsonValue& value : entries) {
        if (!value.isObject())
            undecodable();
        const QJsonObject entry = value.toObject();
        const QJsonValue type = entry.value(QLatin1String("type"));
        const QJsonValue path = entry.value(QLatin1String("path"));
        const QJsonValue size = entry.value(QLatin1String("size"));
        if (!type.isString() || !path.isString())
            undecodable();
        RemoteFile file{type.toString(), path.toString(), std::nullopt};
        // A missing and a null "size" both leave the size empty; a text such as "12", a negative
        // number or 12.5 throws.
        if (!size.isUndefined() && !size.isNull()) {
            const double bytes = size.toDouble(-1);
            // Doubles hold every whole number of bytes a file can have up to 2^53.
            if (!size.isDouble() || bytes < 0 || bytes > 9007199254740992.0 || std::floor(bytes) != bytes)
                undecodable();
            // The range check has to come before this cast, since converting a double that qint64
            // can't hold is undefined.
            file.size = qint64(bytes);
        }
        files.append(std::move(file));
    }
    return files;
}

std::optional<QString> RemoteFile::relativePath(const QString& folder, const QString& listedPath) {
    QString relative = listedPath;
    if (!folder.isEmpty()) {
        // The slash belongs to the prefix: folder "base" takes "base/config.json" but not
        // "base-en/config.json".
        const QString prefix = folder + QLatin1Char('/');
        if (!listedPath.startsWith(prefix))
            return std::nullopt;
        relative = listedPath.mid(prefix.size());
    }
    if (relative.isEmpty() || relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
        return std::nullopt;
    // split keeps empty parts, so "/etc" gives "" and "etc", and the loop turns it down.
    const QStringList segments = relative.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
    }
    return relative;
}

} // namespace talvo
