/*
 * Sorts dropped URLs and queues the media files among them for the recorder. The result answers a
 * wider question than the import: a local text file gives true yet imports nothing.
 */
#include "ui/shell/MediaDrop.h"

#include "model/RecorderControl.h"

#include <QFileInfo>
#include <QTimer>

namespace talvo {

const QSet<QString>& MediaDrop::mediaExtensions() {
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),  QStringLiteral("wav"),
        QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("flac"), QStringLiteral("ogg"),
        QStringLiteral("opus"), QStringLiteral("caf"), QStringLiteral("mp4"), QStringLiteral("m4v"),
        QStringLiteral("mov"), QStringLiteral("webm"), QStringLiteral("mkv")};
    return extensions;
}

MediaDrop::MediaDrop(RecorderControl& recorder, QObject* parent) : QObject(parent), m_recorder(recorder) {}

bool MediaDrop::handleMediaDrop(const QList<QUrl>& urls) {
    bool accepted = false;
    QList<QUrl> taken;
    for (const QUrl& url : urls) {
        // Only files on this computer: a link dropped from a browser is not a file to copy.
        if (!url.isLocalFile())
            continue;
        accepted = true;
        const QFileInfo file(url.toLocalFile());
        // suffix() is what follows the last dot, so "talk.v2.MP3" counts as "mp3"; a folder with
        // such a name is left out.
        if (mediaExtensions().contains(file.suffix().toLower()) && !file.isDir())
            taken << url;
    }
    if (!taken.isEmpty()) {
        // The list is captured by value because `urls` may be gone when the event loop runs this.
        // With `this` as context, destroying the object cancels the import.
        QTimer::singleShot(0, this, [this, taken] {
            for (const QUrl& url : taken)
                m_recorder.importFile({url});
        });
    }
    return accepted;
}

} // namespace talvo
