/*
 * Renames a file to a free dated name beside it and passes the news to one process-wide listener.
 * Reports made while there is no listener queue up under a mutex until one is set. The listener
 * runs with the mutex released, so it may itself keep a file aside or set another listener without
 * deadlock.
 */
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
    AsideReason reason;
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

void report(const QString& path, const QString& keptAs, AsideReason reason) {
    Reports& r = reports();
    DamagedFileListener listener;
    {
        const std::lock_guard lock(r.mutex);
        if (!r.listener) {
            r.unheard.append({path, keptAs, reason});
            return;
        }
        // Copied under the lock, so that another thread replacing the listener cannot destroy the
        // function while it runs below.
        listener = r.listener;
    }
    listener(path, keptAs, reason);
}

std::optional<QString> keepAside(const QString& path, const QDateTime& now, AsideReason reason) {
    const QString stamp = now.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'");
    const QString base =
        path + (reason == AsideReason::damaged ? QStringLiteral(".damaged-") : QStringLiteral(".changed-")) +
        stamp;
    // The plain stamp is tried first, then a count from 2: a second file in the same second ends
    // in "Z-2", a third in "Z-3".
    QString target = base;
    // A dangling link counts as taken too: renaming onto it would replace the link.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    if (!QFile::rename(path, target))
        return std::nullopt;
    report(path, target, reason);
    return target;
}

} // namespace

std::optional<QString> keepDamagedFileAside(const QString& path, const QDateTime& now) {
    return keepAside(path, now, AsideReason::damaged);
}

std::optional<QString> keepChangedFileAside(const QString& path, const QDateTime& now) {
    return keepAside(path, now, AsideReason::changedElsewhere);
}

void reportUnreadableFileLeftInPlace(const QString& path) {
    {
        // This scope must end before report, which locks the same non-recursive mutex. The path is
        // marked inside it, so two threads racing on one path send a single report.
        Reports& r = reports();
        const std::lock_guard lock(r.mutex);
        if (r.leftInPlace.contains(path))
            return;
        r.leftInPlace.insert(path);
    }
    report(path, QString(), AsideReason::damaged);
}

void setDamagedFileListener(DamagedFileListener listener) {
    Reports& r = reports();
    QList<KeptAside> unheard;
    {
        const std::lock_guard lock(r.mutex);
        r.listener = listener;
        // An empty listener leaves the queue as it is, so the loop below never calls an empty
        // function.
        if (listener)
            unheard = std::exchange(r.unheard, {});
    }
    for (const KeptAside& kept : unheard)
        listener(kept.path, kept.keptAs, kept.reason);
}

} // namespace talvo
