#pragma once

// Turns a web link into one audio file inside a recording's folder, with a title, a source name and,
// where the source tells it, a duration. `classify` sorts the link by where it points; `fetch` gets the
// audio the way that kind needs: YouTube through the command-line downloader, Apple Podcasts through the
// directory lookup, feeds through the feed reader, audio files by a direct download. Whatever is
// downloaded directly is written as "source.<extension>".
//
// Threads: `classify` is pure and may run anywhere. `fetch` works in the calling thread's event loop
// with the network access and tools it is given; its progress callback is called in that thread.

#include "model/LinkImporterTypes.h"
#include "speechmodels/FileDownloader.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace talvo {

class ApplePodcasts;
class Cancellation;
class YTDLP;

namespace LinkImporter {

enum class Kind { youtube, applePodcasts, feed, audioFile, unsupported };

/// A host rule: the lower-cased host is `domain`, or with `subdomains` also any host ending in "." +
/// `domain` (whole labels only, so a look-alike such as "notyoutube.com" never matches).
struct HostRule {
    const char* domain;
    bool subdomains;
};

inline constexpr HostRule youtubeHosts[] = {
    {"youtube.com", true}, {"youtu.be", false}, {"youtube-nocookie.com", true}};
inline constexpr HostRule podcastHosts[] = {{"podcasts.apple.com", false}, {"itunes.apple.com", false}};
/// Path extensions (lower case) of links that are downloaded as they are; video containers included.
inline constexpr const char* audioExtensions[] = {"mp3",  "m4a", "aac", "wav", "aiff", "aif", "flac",
                                                  "ogg",  "opus", "mp4", "m4v", "mov", "caf"};

bool matches(const HostRule& rule, const QString& lowerCaseHost);

/// The kind of `link`; the first rule that applies decides: no host or a scheme other than http or
/// https is unsupported; then YouTube hosts, Apple Podcasts hosts, audio extensions (query ignored);
/// everything else is read as a feed first.
Kind classify(const QUrl& link);

/// The link a typed or pasted text stands for: the text trimmed, with "https://" put in front unless it
/// begins with "http" in any case; nothing when that is not a valid link or `classify` finds it
/// unsupported.
std::optional<QUrl> linkFromText(const QString& text);

/// The title of a directly downloaded link: its last path component without extension, percent-escapes
/// decoded (the component as it stands, extension included, when the decoding fails); the host for a
/// link without a file name.
QString audioTitle(const QUrl& link);
/// The link's host, or "Link" when it has none.
QString hostOrLink(const QUrl& link);

/// What `fetch` works with; every one of them lives in the calling thread.
struct Sources {
    QNetworkAccessManager& network;
    YTDLP& youtube;
    const ApplePodcasts& podcasts;
    FileDownloader::Options download = {};
};

/// Writes the audio behind `link` into `folder` (which exists) and says what it is. A feed that cannot
/// be read, for any reason, is downloaded as it stands instead. Fails with `LinkError` (an unsupported
/// link at once, without any network access), the downloader's errors, or a cancelled `DownloadError`.
QCoro::Task<Fetched> fetch(Sources sources, QUrl link, QString folder, std::function<void(double)> progress,
                           const Cancellation* cancellation = nullptr);

} // namespace LinkImporter
} // namespace talvo
