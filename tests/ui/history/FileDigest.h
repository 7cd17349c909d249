#pragma once

// What a file holds, to show that playing it changed nothing.

#include <QCryptographicHash>
#include <QFile>
#include <QString>

namespace talvo::test {

/// The SHA-256 of the file's bytes; empty when it cannot be read.
inline QByteArray fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace talvo::test
