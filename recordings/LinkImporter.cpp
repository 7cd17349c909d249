/*
 * Sorts a link by its host and path and gets the audio by the matching route. In `fetch`, YouTube
 * links, podcast links and readable feeds return from inside the switch, while audio files and
 * feeds that gave no episode leave it for one shared direct download. Titles come from the source
 * where it offers them, else from the link's own text. No state is kept between calls, and
 * failures leave as exceptions, except those of the feed attempt that are not cancellations.
 */
#include "recordings/LinkImporter.h"

#include "recordings/ApplePodcasts.h"
#include "recordings/Feed.h"
#include "recordings/YTDLP.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace talvo::LinkImporter {

namespace {

template <typename Rules> bool anyMatches(const Rules& rules, const QString& host) {
    return std::any_of(std::begin(rules), std::end(rules), [&](const HostRule& rule) { return matches(rule, host); });
}

// The last path component, as it is written in the link.
QString lastComponent(const QUrl& link) {
    // The path stays percent-encoded so that an escaped slash does not split the name:
    // "/a/b%2Fc.mp3" gives "b%2Fc.mp3".
    const QString path = link.path(QUrl::FullyEncoded);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString withoutExtension(const QString& name) {
    // Only the last extension goes, so "talk.v2.mp3" becomes "talk.v2". A dot in first place does
    // not count: ".mp3" stays whole instead of becoming empty.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

Fetched episodeFetched(const ApplePodcasts::Episode& episode, QString fileName, bool withDuration) {
    return {std::move(fileName), episode.title, episode.show,
            withDuration ? episode.duration : std::nullopt};
}

} // namespace

std::optional<QUrl> linkFromText(const QString& text) {
    QString typed = text.trimmed();
    if (!typed.toLower().startsWith(QLatin1String("http")))
        typed.prepend(QStringLiteral("https://"));
    const QUrl link(typed);
    if (!link.isValid() || classify(link) == Kind::unsupported)
        return std::nullopt;
    return link;
}

bool matches(const HostRule& rule, const QString& host) {
    const QLatin1String domain(rule.domain);
    if (host == domain)
        return true;
    // The character just before the domain must be a dot. "m.youtube.com" has 13 characters and
    // "youtube.com" 11, so index 1 is looked at and matches; in "notyoutube.com" index 2 is a "t".
    // The size test comes first and keeps the index from going below 0.
    return rule.subdomains && host.size() > domain.size() && host.endsWith(domain) &&
           host[host.size() - domain.size() - 1] == u'.';
}

Kind classify(const QUrl& link) {
    const QString host = link.host().toLower();
    if (host.isEmpty())
        return Kind::unsupported;
    const QString scheme = link.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return Kind::unsupported;
    if (anyMatches(youtubeHosts, host))
        return Kind::youtube;
    if (anyMatches(podcastHosts, host))
        return Kind::applePodcasts;
    // The hosts were tested before this, so a YouTube link ending in ".mp3" still goes to the
    // downloader. `suffix` takes what follows the last dot and reads no file: "talk.part1.MP3"
    // gives "mp3".
    const QString extension = QFileInfo(link.path()).suffix().toLower();
    if (std::any_of(std::begin(audioExtensions), std::end(audioExtensions),
                    [&](const char* known) { return extension == QLatin1String(known); }))
        return Kind::audioFile;
    return Kind::feed;
}

QString audioTitle(const QUrl& link) {
    const QString raw = lastComponent(link);
    // A link to a site's root would give an empty title.
    if (raw.isEmpty())
        return hostOrLink(link);
    const QByteArray decoded = QByteArray::fromPercentEncoding(withoutExtension(raw).toUtf8());
    // Escapes that do not spell UTF-8 count as a decoding failure.
    const QString title = QString::fromUtf8(decoded);
    // `fromUtf8` puts a replacement character where bytes are invalid, so encoding the title again
    // shows the damage: "caf%E9" decodes to a lone byte E9, which comes back as EF BF BD, and the
    // raw component is returned.
    if (title.toUtf8() != decoded)
        return raw;
    return title;
}

QString hostOrLink(const QUrl& link) {
    const QString host = link.host();
    return host.isEmpty() ? QStringLiteral("Link") : host;
}

// The arguments are kept in the coroutine, but `sources` holds references and `cancellation` is a
// plain pointer: what they refer to must live until the task completes.
QCoro::Task<Fetched> fetch(Sources sources, QUrl link, QString folder, std::function<void(double)> progress,
                           const Cancellation* cancellation) {
    switch (classify(link)) {
    case Kind::youtube:
        co_return co_await sources.youtube.download(link, folder, progress, cancellation);
    case Kind::applePodcasts: {
        const ApplePodcasts::Episode episode = co_await sources.podcasts.lookup(link, cancellation);
        QString name = co_await FileDownloader::downloadFile(sources.network, episode.audio, folder, progress,
                                                             cancellation, sources.download);
        co_return episodeFetched(episode, std::move(name), true);
    }
    case Kind::feed: {
        // Still empty after the try block when the feed could not be read. The fallback has to
        // wait until then, as a catch handler cannot contain `co_await`.
        std::optional<ApplePodcasts::Episode> episode;
        try {
            episode = co_await Feed::fetch(sources.network, link, cancellation);
        } catch (const DownloadError& error) {
            // Swallowing a cancellation would start a direct download for a fetch that was just
            // called off.
            if (error.isCancelled())
                throw;
            // Not a feed we can read: the link itself may still be audio.
        } catch (const std::exception&) {
        }
        // This download stands outside the try block, so its failure reaches the caller instead of
        // causing the feed itself to be saved as audio.
        if (episode) {
            QString name = co_await FileDownloader::downloadFile(sources.network, episode->audio, folder, progress,
                                                                 cancellation, sources.download);
            co_return episodeFetched(*episode, std::move(name), false);
        }
        break;
    }
    case Kind::audioFile:
        break;
    case Kind::unsupported:
        throw LinkError::unsupported();
    }
    // Title and source are taken from the link alone: a path ending in "intro%20one.mp3" gives the
    // title "intro one", with the host as source.
    QString name = co_await FileDownloader::downloadFile(sources.network, link, folder, progress, cancellation,
                                                         sources.download);
    co_return Fetched{std::move(name), audioTitle(link), hostOrLink(link), std::nullopt};
}

} // namespace talvo::LinkImporter
