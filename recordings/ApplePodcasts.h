#pragma once

// Resolves an Apple Podcasts show or episode link to one episode through the podcast directory's public
// lookup service: the show id comes from the link, the episode from its "i" query item, or the show's
// newest listed episode when the link names none. Nothing is written; the caller downloads the audio.

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace talvo {

class Cancellation;

class ApplePodcasts {
public:
    /// One podcast episode whose audio can be downloaded.
    struct Episode {
        QString title;
        QString show;
        QUrl audio;
        std::optional<double> duration; ///< seconds
    };

    /// Lookup answers and feeds larger than this are refused rather than read into memory.
    static constexpr qint64 maxAnswerSize = 16 * 1024 * 1024;

    /// Looks up shows at `lookupBase` (scheme and host; see `defaultLookupBase`).
    explicit ApplePodcasts(QNetworkAccessManager& network, QUrl lookupBase = defaultLookupBase());

    /// The public directory, unless the build configured another.
    static QUrl defaultLookupBase();
    /// The lookup address for a show id: up to 200 of its episodes.
    QUrl lookupURL(const QString& showId) const;

    /// The episode the link names (or the show's first listed one). Fails with `LinkError::notFound` when
    /// the link, the answer or the episode does not serve, with a `DownloadError` on transfer failures and
    /// when the answer is not JSON. Any HTTP status is read: the body decides.
    QCoro::Task<Episode> lookup(QUrl link, const Cancellation* cancellation = nullptr) const;
    /// The episode a lookup answer gives: the one whose "trackId" is `wanted`, else (none wanted) the
    /// first listed. Fails as `lookup` does for an answer that does not serve.
    static Episode readAnswer(const QByteArray& body, const std::optional<QString>& wanted);

private:
    QNetworkAccessManager& m_network;
    QUrl m_lookupBase;
};

} // namespace talvo
