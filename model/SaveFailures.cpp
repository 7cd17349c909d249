/*
 * Keeps the set of paths whose last save failed and tells one listener when trouble begins. The
 * first failure is announced, further ones are only recorded, and once each path has been reported
 * saved the next failure is announced again. A failure that comes before a listener is set waits
 * for it.
 */
#include "model/SaveFailures.h"

#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace talvo {

namespace {

struct Failures {
    // Guards the three fields below.
    std::mutex mutex;
    QSet<QString> failing; // paths whose newest change is not on disk
    SaveFailureListener listener;
    std::optional<std::pair<QString, QString>> unheard;
};

Failures& failures() {
    static Failures instance;
    return instance;
}

std::atomic<qint64> retryMsecs{5000};

// The system's words as the middle of a sentence; a full disk in plain words.
QString plainReason(const QString& reason) {
    for (const int full : {ENOSPC, EDQUOT}) {
        // The reason arrives as text, so it is compared with the system's own wording for a full
        // disk and for an exceeded quota.
        if (reason == QString::fromLocal8Bit(std::strerror(full)))
            return QStringLiteral("the disk is full");
    }
    if (reason.isEmpty())
        return QStringLiteral("the file could not be written");
    return reason.left(1).toLower() + reason.mid(1);
}

} // namespace

std::chrono::milliseconds saveRetryInterval() {
    return std::chrono::milliseconds(retryMsecs.load());
}

void setSaveRetryInterval(std::chrono::milliseconds interval) {
    retryMsecs = interval.count();
}

void reportSaveFailure(const QString& change, const QString& path, const QString& reason) {
    Failures& f = failures();
    SaveFailureListener listener;
    {
        const std::lock_guard lock(f.mutex);
        // Read before the insert, which would make the set non-empty.
        const bool first = f.failing.isEmpty();
        f.failing.insert(path);
        if (!first)
            return;
        if (!f.listener) {
            f.unheard = std::pair(change, plainReason(reason));
        } else {
            // Copied so that the call happens after the lock is released; a listener that asks
            // hasUnsavedFiles() would otherwise lock the same mutex twice.
            listener = f.listener;
        }
    }
    std::fprintf(stderr, "talvo: %s could not be saved to %s (%s); they are kept and saved again later\n",
                 qPrintable(change), qPrintable(path), qPrintable(reason));
    if (listener)
        listener(change, plainReason(reason));
}

void reportSaved(const QString& path) {
    Failures& f = failures();
    const std::lock_guard lock(f.mutex);
    // With A and B failing, saving A leaves B, so the waiting message stays until B is saved too.
    if (f.failing.remove(path) && f.failing.isEmpty())
        f.unheard.reset(); // all saved meanwhile: nothing left to tell
}

bool hasUnsavedFiles() {
    Failures& f = failures();
    const std::lock_guard lock(f.mutex);
    return !f.failing.isEmpty();
}

void setSaveFailureListener(SaveFailureListener listener) {
    Failures& f = failures();
    std::optional<std::pair<QString, QString>> unheard;
    {
        const std::lock_guard lock(f.mutex);
        f.listener = listener;
        // Taken out under the lock, so it is told once; an empty listener leaves it waiting.
        if (listener)
            unheard = std::exchange(f.unheard, std::nullopt);
    }
    if (unheard)
        listener(unheard->first, unheard->second);
}

} // namespace talvo
