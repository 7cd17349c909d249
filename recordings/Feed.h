#pragma once

// Reads a podcast's RSS or Atom feed and takes its first item (or entry) as the episode to download. Only
// the first item counts: one without an enclosure gives no episode, whatever later items hold. Nothing is
// written; the caller downloads the audio.

#include "recordings/ApplePodcasts.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QXmlStreamReader;

namespace talvo {

class Cancellation;

class Feed {
public:
    /// Fetches the feed at `link` (any HTTP status; the body decides) and reads it with `read`. Fails with a
    /// `DownloadError` on transfer failures.
    static QCoro::Task<ApplePodcasts::Episode> fetch(QNetworkAccessManager& network, QUrl link,
                                                     const Cancellation* cancellation = nullptr);

    /// The episode of a feed body that arrived as `mimeType` (empty when none was announced). A body not
    /// announced as XML or RSS is read only when a "<" shows in its first 200 bytes; else
    /// `LinkError::notFound` ("a podcast feed"). A first item without an enclosure gives
    /// `LinkError::notFound` ("an episode in that feed"). The episode has no duration.
    static ApplePodcasts::Episode read(const QByteArray& body, const QString& mimeType);

    /// What one pass over a feed collects. Names are compared as written, prefix included ("itunes:title"
    /// is not "title"); reading stops at the end of the first item once it gave an enclosure.
    class FeedParser {
    public:
        /// Reads `document` up to the end of the first item with an enclosure, or up to an error: a broken
        /// document gives what was read before the break.
        void parse(QXmlStreamReader& document);

        std::optional<QString> channelTitle;   ///< the first title outside any item
        std::optional<QString> firstItemTitle; ///< the title of the first item
        std::optional<QString> firstEnclosure; ///< the audio link of the first item

    private:
        void startElement(QXmlStreamReader& document);
        /// False when reading should stop.
        bool endElement(QStringView name);

        bool m_inItem = false;
        int m_itemCount = 0;
        QString m_text; ///< character data since the last element start
    };
};

} // namespace talvo
