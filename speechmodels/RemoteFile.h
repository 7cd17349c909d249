#pragma once

// The model hub's file listing: a JSON array of entries, each with a "type", a "path" inside the model
// repository and an optional "size" in bytes. Other keys are ignored.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

struct RemoteFile {
    QString type;
    QString path;
    std::optional<qint64> size;

    bool operator==(const RemoteFile&) const = default;

    /// Decodes a listing body. Throws `DownloadError` with the system's decoding message when the body is
    /// not an array of entries whose "type" and "path" are texts and whose "size", when present, is a
    /// whole number of bytes.
    static QList<RemoteFile> decodeListing(const QByteArray& body);

    /// The path of a listed file relative to the model's local folder: `listedPath` without the leading
    /// `folder` and slash (the whole path when `folder` is empty). Nothing when the listed path does not
    /// lie in `folder` or would leave it: an absolute path, a backslash, an empty, "." or ".." segment.
    static std::optional<QString> relativePath(const QString& folder, const QString& listedPath);
};

} // namespace talvo
