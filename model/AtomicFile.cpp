#include "model/AtomicFile.h"

#include <QSaveFile>

namespace talvo {

bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    return writeFileAtomically(path, bytes, nullptr);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    const auto failed = [&] {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    // Unbuffered, and written until every byte is down: a short write (a full disk, the file size
    // limit) must fail the save. Through the buffer it is lost at commit, which then replaces the old
    // file with a truncated one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed();
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return failed();
        done += written;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace talvo
