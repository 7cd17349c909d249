/*
 * Turns podcast links and feed addresses into one playable episode, or into the message a user
 * reads, against an HTTP server run by the test. The directory lookup and the feed reader both
 * yield an ApplePodcasts::Episode or throw, so capture() folds either ending into an Outcome, and
 * describeEpisode() flattens the episode to one line that a table row can state. Each data
 * function fills the rows for the test of the same name, which builds a new server and network
 * manager per row, so rows share only the fixture bytes they were given.
 */
#include "speechmodels/FileDownloader.h"
#include "fakes/FakeHub.h"
#include "model/LinkImporterTypes.h"
#include "recordings/ApplePodcasts.h"
#include "recordings/Feed.h"

#include <QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>

using namespace talvo;
using talvo::testing::FakeHub;

namespace {

// An empty error means that episode holds the result; otherwise episode is still
// default-constructed and must not be read.
struct Outcome {
    ApplePodcasts::Episode episode;
    QString error;
};

// Turns a thrown error into data, so that a row can expect a message in the same column as an
// episode. Only exceptions derived from std::exception are caught; others leave through waitFor().
QCoro::Task<Outcome> capture(QCoro::Task<ApplePodcasts::Episode> task) {
    Outcome outcome;
    try {
        // The await has to be inside the try: a failed lookup stores its exception in the task,
        // and it is thrown again here.
        outcome.episode = co_await std::move(task);
    } catch (const std::exception& error) {
        outcome.error = describe(error);
    }
    co_return outcome;
}

// Stops the whole test program when a fixture can't be opened. Carrying on with an empty body
// could let rows that expect a "couldn't find" message pass for the wrong reason.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(TALVO_SOURCE_DIR "/tests/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// An expected episode written as "title | show | audio | duration" ("-" for no duration).
QString describeEpisode(const ApplePodcasts::Episode& episode) {
    // QString::number() writes up to six significant digits, so a duration of 1.5005 appears in
    // full and 0.9 stays "0.9".
    return QStringList{episode.title, episode.show, episode.audio.toString(),
                       episode.duration ? QString::number(*episode.duration) : u"-"_qs}
        .join(u" | "_qs);
}

// Path and query exactly as the server must see them. The same text registers the answer and
// checks the request, so changing a parameter or their order in the lookup fails the rows.
const QString lookupTarget = u"/lookup?id=%1&entity=podcastEpisode&limit=200"_qs;
const QString tooOld =
    u"Couldn't find that episode (it may be too old for Apple's lookup; paste the show's RSS feed instead)."_qs;

} // namespace

class TestPodcastLookup : public QObject {
    Q_OBJECT
private slots:
    // Each row serves a fixture (or a literal body) as the lookup answer for one show id.
    void lookup_data() {
        // Values streamed into a row must follow the order and types of these columns.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("showId"); // the id the server answers for; empty: no request expected
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected"); // an episode, or the error message
        const QByteArray show = fixture(u"podcast-lookup.json"_qs);
        const QString base = u"https://podcasts.apple.com/us/podcast/night-talks/id1234567"_qs;

        QTest::newRow("show link: the first episode, its own show name")
            << base << u"1234567"_qs << 200 << show
            << u"Newest | Night Talks (Episodes) | https://cdn.example/ep1.mp3 | 0.9"_qs;
        // Here the show result supplies the name, while the row above keeps the episode's own: an
        // episode's name goes before the show's.
        QTest::newRow("episode link: the third listed, named by the show result")
            << base + u"?i=1000000003"_qs << u"1234567"_qs << 200 << show
            << u"Episode | Night Talks | https://cdn.example/ep3.m4a | -"_qs;
        QTest::newRow("episode not among those listed")
            << base + u"?i=999"_qs << u"1234567"_qs << 200 << show << tooOld;
        // An episode that was asked for but has no usable address gives an error; the lookup
        // doesn't fall back to another episode.
        QTest::newRow("named episode with a file address")
            << base + u"?i=1000000002"_qs << u"1234567"_qs << 200 << show << tooOld;
        // "?i" without an equals sign counts as no episode and gives the newest one, whereas "?i="
        // in the next row is a request for an id that no episode has.
        QTest::newRow("an i without value names no episode")
            << base + u"?i&x=1"_qs << u"1234567"_qs << 200 << show
            << u"Newest | Night Talks (Episodes) | https://cdn.example/ep1.mp3 | 0.9"_qs;
        QTest::newRow("an empty i names the empty id")
            << base + u"?i="_qs << u"1234567"_qs << 200 << show << tooOld;
        QTest::newRow("any HTTP status: the body decides")
            << base << u"1234567"_qs << 404 << show
            << u"Newest | Night Talks (Episodes) | https://cdn.example/ep1.mp3 | 0.9"_qs;
        // Four digits are refused before any request is made. With id55555 further down, this
        // fixes the minimum at five.
        QTest::newRow("fewer than five digits")
            << u"https://podcasts.apple.com/us/podcast/x/id1234"_qs << QString() << 200 << QByteArray()
            << u"Couldn't find the podcast in that link."_qs;
        QTest::newRow("upper-case ID is no id")
            << u"https://podcasts.apple.com/us/podcast/x/ID1234567"_qs << QString() << 200 << QByteArray()
            << u"Couldn't find the podcast in that link."_qs;
        // The search covers the whole address, not just the path, and stops at its first match:
        // id55555 is asked for, id66666 is ignored.
        QTest::newRow("the first id anywhere, also in the query")
            << u"https://podcasts.apple.com/us/podcast/x?from=id55555&other=id66666"_qs << u"55555"_qs << 200
            << show << u"Newest | Night Talks (Episodes) | https://cdn.example/ep1.mp3 | 0.9"_qs;
        const QByteArray episodesOnly = fixture(u"podcast-lookup-episodes-only.json"_qs);
        QTest::newRow("no show result: the episode names its show")
            << u"https://podcasts.apple.com/podcast/id24680"_qs << u"24680"_qs << 200 << episodesOnly
            << u"Named by itself | Show From Episode | http://cdn.example/a.mp3 | 1.5005"_qs;
        // Last step of the name order: neither the episode nor a show result has a name, so the
        // show becomes "Podcast". The unusable duration is dropped without failing the episode.
        QTest::newRow("no show name at all; a duration that is text")
            << u"https://podcasts.apple.com/podcast/id24680?i=88888"_qs << u"24680"_qs << 200 << episodesOnly
            << u"Unnamed show | Podcast | http://cdn.example/b.mp3 | -"_qs;
        // Names made only of white space count as missing, so title and show both take their
        // fallback. The doubled backslash puts a JSON tab escape into the body.
        QTest::newRow("blank names: the import's own")
            << u"https://podcasts.apple.com/podcast/id24680"_qs << u"24680"_qs << 200
            << QByteArray("{\"results\": [{\"wrapperType\": \"track\", \"collectionName\": \" \"}, "
                          "{\"wrapperType\": \"podcastEpisode\", \"trackName\": \"\", \"collectionName\": "
                          "\"\\t\", \"episodeUrl\": \"http://cdn.example/c.mp3\"}]}")
            << u"Episode | Podcast | http://cdn.example/c.mp3 | -"_qs;
        QTest::newRow("an identifier given as text")
            << u"https://podcasts.apple.com/podcast/id24680?i=77777"_qs << u"24680"_qs << 200 << episodesOnly
            << u"Named by itself | Show From Episode | http://cdn.example/a.mp3 | 1.5005"_qs;
        QTest::newRow("no episode with audio")
            << u"https://podcasts.apple.com/podcast/id13579"_qs << u"13579"_qs << 200
            << fixture(u"podcast-lookup-no-episodes.json"_qs) << u"Couldn't find an episode."_qs;
        // One entry of the wrong type spoils the whole list, so the message is about the podcast,
        // unlike the row above, where a readable list merely lacks an episode.
        QTest::newRow("results that are not all objects")
            << u"https://podcasts.apple.com/podcast/id13579"_qs << u"13579"_qs << 200
            << fixture(u"podcast-lookup-mixed.json"_qs) << u"Couldn't find that podcast."_qs;
        // The raw string needs its own delimiter because the body contains a closing parenthesis
        // followed by a quote, which would end a plain one.
        QTest::newRow("no results") << u"https://podcasts.apple.com/podcast/id13579"_qs << u"13579"_qs << 200
                                    << QByteArray(
                                           R"json({"errorMessage": "Invalid value(s) for key(s)"})json")
                                    << u"Couldn't find that podcast."_qs;
        QTest::newRow("top level not an object")
            << u"https://podcasts.apple.com/podcast/id13579"_qs << u"13579"_qs << 200 << QByteArray("[1, 2]")
            << u"Couldn't find that podcast."_qs;
    }
    void lookup() {
        QFETCH(QString, link);
        QFETCH(QString, showId);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);

        FakeHub hub;
        if (!showId.isEmpty())
            hub.setResponse(lookupTarget.arg(showId), FakeHub::Response::answer(status, answer));
        QNetworkAccessManager network;
        ApplePodcasts podcasts(network, hub.baseUrl());

        const Outcome outcome = QCoro::waitFor(capture(podcasts.lookup(QUrl(link))));

        QCOMPARE(outcome.error.isEmpty() ? describeEpisode(outcome.episode) : outcome.error, expected);
        // Also proves that a refused link causes no traffic, and that an accepted one is asked for
        // exactly once.
        QCOMPARE(hub.requests(), showId.isEmpty() ? QStringList() : QStringList{lookupTarget.arg(showId)});
    }

    void lookupAnswerThatIsNotJSON() {
        FakeHub hub;
        hub.setFile(lookupTarget.arg(u"12345"_qs), "<html>Service unavailable</html>");
        QNetworkAccessManager network;
        ApplePodcasts podcasts(network, hub.baseUrl());

        const Outcome outcome =
            QCoro::waitFor(capture(podcasts.lookup(QUrl(u"https://podcasts.apple.com/podcast/id12345"_qs))));

        // Just the start of the message is compared, leaving its remainder open. JSON of the wrong
        // shape gets a different message, as the "[1, 2]" row shows.
        QVERIFY2(outcome.error.startsWith(u"The podcast directory's answer couldn't be read"_qs),
                 qPrintable(outcome.error));
    }

    void feed_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected"); // an episode, or the error message
        const QByteArray rss = fixture(u"feed-rss.xml"_qs);
        const QString rssEpisode = u"Episode <12> & more | Night Talks | https://cdn.example/ep12.mp3 | -"_qs;

        QTest::newRow("RSS: the first item; names compared with their prefix; CDATA is text")
            << rss << QByteArray("application/rss+xml; charset=utf-8") << rssEpisode;
        QTest::newRow("text/plain starting with an XML declaration")
            << rss << QByteArray("text/plain") << rssEpisode;
        QTest::newRow("no type announced") << rss << QByteArray() << rssEpisode;
        // This body is refused as not being a feed, while the next row sends the same bytes as
        // text/xml and gets as far as looking for an episode. The announced type thus decides
        // whether the content is examined first.
        QTest::newRow("text without < in its first 200 bytes")
            << fixture(u"feed-not-a-feed.txt"_qs) << QByteArray("text/plain")
            << u"Couldn't find a podcast feed."_qs;
        QTest::newRow("announced as XML, read whatever it holds")
            << fixture(u"feed-not-a-feed.txt"_qs) << QByteArray("text/xml")
            << u"Couldn't find an episode in that feed."_qs;
        // Only the first item counts; a playable second one is not used in its place.
        QTest::newRow("first item without audio, second with")
            << fixture(u"feed-rss-first-item-without-audio.xml"_qs) << QByteArray("application/xml")
            << u"Couldn't find an episode in that feed."_qs;
        QTest::newRow("Atom: the enclosure link; the feed's title is the show")
            << fixture(u"feed-atom.xml"_qs) << QByteArray("application/atom+xml")
            << u"Atom episode | Atom Show | https://cdn.example/atom.m4a | -"_qs;
        // A title that follows the first item comes too late, so the show takes its fallback name.
        QTest::newRow("channel title after the first item")
            << fixture(u"feed-rss-title-after-item.xml"_qs) << QByteArray("application/rss+xml")
            << u"Episode | Podcast | https://cdn.example/first.mp3 | -"_qs;
        QTest::newRow("a broken document gives what came before the break")
            << fixture(u"feed-rss-broken.xml"_qs) << QByteArray("application/rss+xml")
            << u"Before the break | Cut Short | https://cdn.example/cut.mp3 | -"_qs;
        QTest::newRow("an external entity is never read")
            << fixture(u"feed-rss-external-entity.xml"_qs) << QByteArray("application/rss+xml")
            << u"Episode | Show | https://cdn.example/e.mp3 | -"_qs;
        QTest::newRow("an enclosure that is a local file")
            << fixture(u"feed-rss-file-enclosure.xml"_qs) << QByteArray("application/rss+xml")
            << u"Couldn't find an episode in that feed."_qs;
        QTest::newRow("an error page is read as served")
            << QByteArray("<html><body>Not Found</body></html>") << QByteArray("text/html")
            << u"Couldn't find an episode in that feed."_qs;
    }
    void feed() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);

        FakeHub hub;
        auto response = FakeHub::Response::answer(200, body);
        // Replaces whatever type answer() chose; the "no type announced" row sets it to an empty
        // value.
        response.contentType = contentType;
        hub.setResponse(u"/show/feed"_qs, response);
        QNetworkAccessManager network;

        const Outcome outcome =
            QCoro::waitFor(capture(Feed::fetch(network, hub.baseUrl().resolved(QUrl(u"/show/feed"_qs)))));

        QCOMPARE(outcome.error.isEmpty() ? describeEpisode(outcome.episode) : outcome.error, expected);
    }

    void feedBodyIsBounded() {
        FakeHub hub;
        auto response = FakeHub::Response::answer(200);
        // One byte over the limit, which the feed reader shares with the directory lookup. Using
        // the constant keeps the test at the boundary if the limit changes.
        response.generatedSize = ApplePodcasts::maxAnswerSize + 1;
        hub.setResponse(u"/huge"_qs, response);
        QNetworkAccessManager network;

        const Outcome outcome =
            QCoro::waitFor(capture(Feed::fetch(network, hub.baseUrl().resolved(QUrl(u"/huge"_qs)))));

        QCOMPARE(outcome.error, u"The server sent more data than expected."_qs);
    }
};

// Runs with a QCoreApplication, whose event loop the network requests and waitFor() need, and
// without any display.
QTEST_GUILESS_MAIN(TestPodcastLookup)
#include "tst_podcastlookup.moc"
