#include "model/DamagedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

#include <mutex>
#include <utility>

namespace talvo {

namespace {

struct KeptAside {
    QString path;
    QString keptAs;
};

struct Reports {
    std::mutex mutex;
    DamagedFileListener listener;
    QList<KeptAside> unheard;
    QSet<QString> leftInPlace; // told already
};

Reports& reports() {
    static Reports instance;
    return instance;
}

void report(const QString& path, const QString& keptAs) {
    Reports& r = reports();
    DamagedFileListener listener;
    {
        const std::lock_guard lock(r.mutex);
        if (!r.listener) {
            r.unheard.append({path, keptAs});
            return;
        }
        listener = r.listener;
    }
    listener(path, keptAs);
}

} // namespace

std::optional<QString> keepDamagedFileAside(const QString& path, const QDateTime& now) {
    const QString stamp = now.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'");
    const QString base = path + QStringLiteral(".damaged-") + stamp;
    QString target = base;
    // A dangling link counts as taken too: renaming onto it would replace the link.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    if (!QFile::rename(path, target))
        return std::nullopt;
    report(path, target);
    return target;
}

void reportUnreadableFileLeftInPlace(const QString& path) {
    {
        Reports& r = reports();
        const std::lock_guard lock(r.mutex);
        if (r.leftInPlace.contains(path))
            return;
        r.leftInPlace.insert(path);
    }
    report(path, QString());
}

void setDamagedFileListener(DamagedFileListener listener) {
    Reports& r = reports();
    QList<KeptAside> unheard;
    {
        const std::lock_guard lock(r.mutex);
        r.listener = listener;
        if (listener)
            unheard = std::exchange(r.unheard, {});
    }
    for (const KeptAside& kept : unheard)
        listener(kept.path, kept.keptAs);
}

} // namespace talvo
