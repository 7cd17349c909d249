/*
 * Tests how a pasted link becomes an audio file: first the two pure decisions, the kind of link
 * and the title taken from its address, then whole fetches against a server on the loopback. The
 * data tables carry the cases and the test functions run them. A fetch row fills the server,
 * builds the YouTube and podcast services on it, and waits for the import coroutine; its error, if
 * it throws one, becomes a value. The outcome is then compared as one line of text, together with
 * what was left in the recording folder.
 */
#include "fakes/FakeHub.h"
#include "fakes/ManualClock.h"
#include "model/UserDefaults.h"
#include "recordings/ApplePodcasts.h"
#include "recordings/LinkImporter.h"
#include "recordings/YTDLP.h"

#include <QCoroTask>
#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using talvo::LinkImporter::Kind;
using talvo::testing::FakeHub;

// Lets the enum be a column type of the data table, which stores its values as QVariant.
Q_DECLARE_METATYPE(talvo::LinkImporter::Kind)

namespace {

// Expected both for a link refused by its scheme and for a page refused after its answer arrived,
// so the two paths must give the same words.
const QString unsupportedMessage = u"Paste a YouTube, Apple Podcasts, podcast feed or audio file link."_qs;

// What one fetch came to. An empty `error` means success; with an error, `fetched` keeps its
// default value and says nothing.
struct Outcome {
    LinkImporter::Fetched fetched;
    QString error;
};

// Turns a failed fetch into a returned value, so that the test can wait for it and compare the
// message like other data. Taking the task by value keeps it alive in this coroutine's frame until
// it ends.
QCoro::Task<Outcome> capture(QCoro::Task<LinkImporter::Fetched> task) {
    Outcome outcome;
    try {
        // The await must stand inside the try: an exception of the fetch is rethrown here, not
        // where the task was made.
        outcome.fetched = co_await std::move(task);
    } catch (const std::exception& error) {
        outcome.error = describe(error);
    }
    co_return outcome;
}

// "file | title | source | duration" ("-" for none).
QString describeFetched(const LinkImporter::Fetched& f) {
    // QString::number drops trailing zeros, so 90500 ms given as seconds reads "90.5".
    return QStringList{f.fileName, f.title, f.source, f.duration ? QString::number(*f.duration) : u"-"_qs}.join(
        u" | "_qs);
}

} // namespace

class TestLinkImporter : public QObject {
    Q_OBJECT
private slots:
    // The order of the rules shows in the rows: scheme and host are checked first, then the known
    // services, then the file extension. Whatever web link is left counts as a feed, since the
    // address alone can't tell a feed from a page.
    void classify_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("ftp") << u"ftp://example.com/a.mp3"_qs << Kind::unsupported;
        QTest::newRow("file") << u"file:///home/me/a.mp3"_qs << Kind::unsupported;
        QTest::newRow("no host") << u"https:///a.mp3"_qs << Kind::unsupported;
        // QUrl reads this as a relative path with neither scheme nor host, so the audio extension
        // doesn't help it.
        QTest::newRow("no scheme, no host") << u"example.com/a.mp3"_qs << Kind::unsupported;
        QTest::newRow("youtube.com") << u"https://youtube.com/watch?v=x"_qs << Kind::youtube;
        QTest::newRow("www subdomain") << u"https://www.youtube.com/watch?v=x"_qs << Kind::youtube;
        QTest::newRow("m subdomain, upper case")
            << u"HTTPS://M.YOUTUBE.COM/watch?v=x"_qs << Kind::youtube;
        QTest::newRow("short host") << u"http://youtu.be/x"_qs << Kind::youtube;
        // youtube.com takes subdomains, but youtu.be must match exactly; this link falls through
        // to the last rule.
        QTest::newRow("short host's subdomain is not") << u"https://a.youtu.be/x"_qs << Kind::feed;
        QTest::newRow("no-cookie embed") << u"https://www.youtube-nocookie.com/embed/x"_qs << Kind::youtube;
        // A plain "ends with youtube.com" would accept this host; a subdomain has to be set off by
        // a dot.
        QTest::newRow("look-alike host") << u"https://notyoutube.com/watch?v=x"_qs << Kind::feed;
        QTest::newRow("look-alike suffix") << u"https://youtube.com.evil.example/x"_qs << Kind::feed;
        // Once the host is found to be none of the services, the extension still decides, hence an
        // audio file and not a feed.
        QTest::newRow("look-alike short host") << u"https://notyoutu.be/x.mp3"_qs << Kind::audioFile;
        QTest::newRow("podcasts web host") << u"https://podcasts.apple.com/us/podcast/x/id1"_qs
                                           << Kind::applePodcasts;
        QTest::newRow("old store host") << u"https://itunes.apple.com/podcast/id1"_qs << Kind::applePodcasts;
        QTest::newRow("podcasts host's subdomain is a feed")
            << u"https://www.podcasts.apple.com/us/podcast/x/id1"_qs << Kind::feed;
        // QUrl lowers the scheme and host but keeps the case of the path, so the extension has to
        // be compared without regard to case.
        QTest::newRow("upper-case scheme and .MP3") << u"HTTPS://example.com/Talk.MP3"_qs << Kind::audioFile;
        QTest::newRow("query ignored") << u"https://example.com/a.mp3?token=x.html"_qs << Kind::audioFile;
        QTest::newRow("query does not make audio") << u"https://example.com/a?f=x.mp3"_qs << Kind::feed;
        QTest::newRow("video container") << u"https://example.com/a.mov"_qs << Kind::audioFile;
        // The dot in the folder name must not be taken for the start of the extension.
        QTest::newRow("caf") << u"http://example.com/dir.x/a.caf"_qs << Kind::audioFile;
        // The trailing slash leaves the file name empty, so there is no extension to go by.
        QTest::newRow("extension of a folder only") << u"https://example.com/a.mp3/"_qs << Kind::feed;
        QTest::newRow("web page") << u"https://example.com/"_qs << Kind::feed;
        QTest::newRow("feed") << u"https://example.com/feed.xml"_qs << Kind::feed;
    }
    void classify() {
        QFETCH(QString, link);
        QFETCH(Kind, kind);
        QCOMPARE(LinkImporter::classify(QUrl(link)), kind);
    }

    // The title is the decoded last part of the path without its extension, with the host as the
    // fallback.
    void audioTitle_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("title");
        QTest::newRow("decoded, extension removed") << u"https://h.example/a/My%20Talk.mp3"_qs << u"My Talk"_qs;
        // Just the last extension goes: "v1.2.mp3" becomes "v1.2", not "v1".
        QTest::newRow("two dots") << u"https://h.example/v1.2.mp3"_qs << u"v1.2"_qs;
        QTest::newRow("UTF-8 escapes") << u"https://h.example/Caf%C3%A9.mp3"_qs << u"Café"_qs;
        // The bytes FF FE can't be decoded as UTF-8, so the name stays as written, escapes and
        // extension included.
        QTest::newRow("escapes that are not UTF-8") << u"https://h.example/%FF%FE.mp3"_qs << u"%FF%FE.mp3"_qs;
        QTest::newRow("no path: the host") << u"https://h.example/"_qs << u"h.example"_qs;
    }
    void audioTitle() {
        QFETCH(QString, link);
        QFETCH(QString, title);
        QCOMPARE(LinkImporter::audioTitle(QUrl(link)), title);
    }

    // Each row serves a few targets on the loopback server; "$HUB" stands for its address. The outcome is
    // "file | title | source | duration", or the error; the folder holds that file, or nothing.
    void fetch_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QList<QByteArray>>("served"); // target, media type, body; in threes
        QTest::addColumn<QString>("outcome");
        const QByteArray audio = "ID3 audio bytes";
        // The enclosure's address has no extension, so the stored file's ending must come from the
        // media type of the answer. "$HUB" stays a placeholder because this table is built before
        // the server exists.
        const QByteArray feed = "<?xml version=\"1.0\"?><rss><channel><title>Night Talks</title><item>"
                                "<title>Episode 12</title><enclosure url=\"$HUB/media/ep12\"/></item>"
                                "</channel></rss>";
        const QByteArray noEnclosure = "<?xml version=\"1.0\"?><rss><channel><title>Show</title>"
                                       "<item><title>Text only</title></item></channel></rss>";
        // The first result is no episode and has to be passed over. The second gives the title,
        // the show, the audio address and the length, 90500 ms or 90.5 s.
        const QByteArray lookup = R"({"results": [{"wrapperType": "track", "collectionName": "Night Talks"},
            {"wrapperType": "podcastEpisode", "trackId": 42, "trackName": "Newest", "collectionName": "Night Talks",
             "episodeUrl": "$HUB/media/ep.m4a", "trackTimeMillis": 90500}]})";
        // The number comes from "id1234567" in the podcast link. The target has to match to the
        // letter, as a target that isn't served is answered 404.
        const QString lookupTarget = u"/lookup?id=1234567&entity=podcastEpisode&limit=200"_qs;

        // The stored ending is lower case although the link says ".MP3", and the source is the
        // host without the server's port.
        QTest::newRow("audio link") << u"$HUB/music/My%20Song.MP3"_qs
                                    << QList<QByteArray>{"/music/My%20Song.MP3", "audio/mpeg", audio}
                                    << u"source.mp3 | My Song | 127.0.0.1 | -"_qs;
        QTest::newRow("audio link answered 404")
            << u"$HUB/gone.mp3"_qs << QList<QByteArray>{}
            << u"Download failed: the server answered 404"_qs;
        QTest::newRow("feed: its first episode")
            << u"$HUB/feed"_qs
            << QList<QByteArray>{"/feed", "application/rss+xml", feed, "/media/ep12", "audio/mpeg", audio}
            << u"source.mp3 | Episode 12 | Night Talks | -"_qs;
        // With no enclosure to follow, the document itself is kept. Title and source then come
        // from its address, "feed" and the host, and not from the channel's title "Show".
        QTest::newRow("feed whose first entry has no audio: the feed itself")
            << u"$HUB/shows/feed.xml"_qs
            << QList<QByteArray>{"/shows/feed.xml", "application/rss+xml", noEnclosure}
            << u"source.xml | feed | 127.0.0.1 | -"_qs;
        // Without an extension the link is classified as a feed; the media type of the answer then
        // shows that it is audio and gives the ending "wav".
        QTest::newRow("audio without extension, read as a feed first")
            << u"$HUB/stream"_qs << QList<QByteArray>{"/stream", "audio/x-wav", audio}
            << u"source.wav | stream | 127.0.0.1 | -"_qs;
        QTest::newRow("web page") << u"$HUB/article"_qs
                                  << QList<QByteArray>{"/article", "text/html; charset=utf-8", "<html></html>"}
                                  << unsupportedMessage;
        QTest::newRow("podcast link: the looked-up episode")
            << u"https://podcasts.apple.com/us/podcast/night-talks/id1234567"_qs
            << QList<QByteArray>{lookupTarget.toUtf8(), "application/json", lookup, "/media/ep.m4a", "audio/mp4",
                                 audio}
            << u"source.m4a | Newest | Night Talks | 90.5"_qs;
        QTest::newRow("podcast link the lookup does not know")
            << u"https://podcasts.apple.com/us/podcast/night-talks/id1234567"_qs
            << QList<QByteArray>{lookupTarget.toUtf8(), "application/json", R"({"results": []})"}
            << u"Couldn't find an episode."_qs;
        QTest::newRow("unsupported, nothing requested") << u"ftp://127.0.0.1/a.mp3"_qs << QList<QByteArray>{}
                                                        << unsupportedMessage;
    }
    void fetch() {
        QFETCH(QString, link);
        QFETCH(QList<QByteArray>, served);
        QFETCH(QString, outcome);

        FakeHub hub;
        const QByteArray address = hub.baseUrl().toString().toUtf8();
        // Steps through target, media type and body; an empty list leaves the server without
        // targets.
        for (qsizetype i = 0; i + 2 < served.size(); i += 3) {
            // The replacement changes a copy of the body, now that the server's address is known.
            auto response = FakeHub::Response::answer(200, QByteArray(served[i + 2]).replace("$HUB", address));
            response.contentType = served[i + 1];
            hub.setResponse(QString::fromUtf8(served[i]), response);
        }
        QTemporaryDir dir;
        // A folder of its own, so that the settings file and the tool's folder beside it don't
        // appear in the listing below.
        const QString folder = dir.filePath(u"recording"_qs);
        QDir().mkpath(folder);
        QNetworkAccessManager network;
        UserDefaults defaults(dir.filePath(u"Talvo.json"_qs));
        ManualClock clock;
        YTDLP youtube(network, defaults, clock,
                      {.toolPath = dir.filePath(u"bin/yt-dlp"_qs), .releaseBase = hub.baseUrl()});
        // Lookups go to the loopback server in place of the public one, though the rows use real
        // podcast addresses.
        ApplePodcasts podcasts(network, hub.baseUrl());

        const Outcome result = QCoro::waitFor(capture(LinkImporter::fetch(
            {network, youtube, podcasts}, QUrl(QString(link).replace(u"$HUB"_qs, QString::fromUtf8(address))),
            folder, {})));

        // Hidden files are listed too, so a partial download left under a dotted name would fail
        // the comparison.
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // The expected text itself tells success from failure: a stored file is named "source."
        // and its ending, and no error in the table begins that way.
        if (outcome.startsWith(u"source."_qs)) {
            // Compared first, so that an unexpected failure shows its message.
            QCOMPARE(result.error, QString());
            QCOMPARE(describeFetched(result.fetched), outcome);
            QCOMPARE(files, QStringList{result.fetched.fileName});
        } else {
            QCOMPARE(result.error, outcome);
            QCOMPARE(files, QStringList());
        }
        // A refused scheme must be turned down before the network is touched.
        if (link.startsWith(u"ftp"_qs))
            QCOMPARE(hub.requests(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLinkImporter)
#include "tst_linkimporter.moc"
