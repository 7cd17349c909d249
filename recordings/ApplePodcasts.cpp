/*
 * Turns a podcast link into an episode's audio address, title, show name and length. lookup()
 * takes the show number and an optional episode id from the link, fetches the directory's JSON
 * answer for that show and hands it to readAnswer(), which picks the episode. Without an id the
 * first episode listed is taken. Failures leave as exceptions: LinkError when the link or the
 * answer yields nothing usable, DownloadError when the answer is not valid JSON.
 */
#include "recordings/ApplePodcasts.h"

#include "speechmodels/FileDownloader.h"
#include "model/LinkImporterTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace talvo {

using LinkImporter::LinkError;

namespace {

// A missing key, null or a number gives nullopt, while an empty string is returned as a value.
std::optional<QString> text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A name the answer gives, trimmed; a blank one is none, and the import's own name stands in.
std::optional<QString> name(const QJsonObject& object, const QString& key) {
    const std::optional<QString> value = text(object, key);
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value->trimmed();
}

// An identifier as the answer writes it: whole numbers without a fraction, text as it is.
QString identifierText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below 2^53 a double holds whole numbers exactly and fits qint64. 1000123456789.0 becomes
        // "1000123456789", where QString::number on the double would write "1.00012e+12" and match
        // no link's id.
        if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    return {};
}

// The value of the link's first "i" query item: absent without one or when it has no "=" at all ("i=" names
// the empty id).
std::optional<QString> episodeId(const QUrl& link) {
    // Splitting happens on the encoded form and decoding after it, so a "%26" inside a value is
    // not taken for a separator.
    const QString query = link.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return std::nullopt;
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Without "=" the index is -1 and left(-1) returns the whole item, so a bare "i" matches
        // here and ends the search below.
        if (QUrl::fromPercentEncoding(item.left(equals).toUtf8()) != QLatin1String("i"))
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

} // namespace

ApplePodcasts::ApplePodcasts(QNetworkAccessManager& network, QUrl lookupBase)
    : m_network(network), m_lookupBase(std::move(lookupBase)) {}

QUrl ApplePodcasts::defaultLookupBase() {
    return QUrl(QStringLiteral(TALVO_PODCAST_LOOKUP));
}

QUrl ApplePodcasts::lookupURL(const QString& showId) const {
    QUrl url = m_lookupBase;
    // Appending keeps a path the base already has: "/a" becomes "/a/lookup".
    url.setPath(url.path() + QStringLiteral("/lookup"));
    // At most 200 episodes are requested, so an older one can be absent from the answer.
    url.setQuery(QStringLiteral("id=%1&entity=podcastEpisode&limit=200").arg(showId));
    return url;
}

// `link` is a copy because the coroutine outlives the caller's expression; `cancellation` is a
// plain pointer and must stay valid until the fetch ends.
QCoro::Task<ApplePodcasts::Episode> ApplePodcasts::lookup(QUrl link, const Cancellation* cancellation) const {
    // Takes the first "id" followed by five or more digits: "/id123456?i=1000" gives 123456, while
    // "id1234" is too short.
    static const QRegularExpression showPattern(QStringLiteral(R"(id(\d{5,}))"));
    const QRegularExpressionMatch show = showPattern.match(QString::fromUtf8(link.toEncoded()));
    if (!show.hasMatch())
        throw LinkError::notFound(QStringLiteral("the podcast in that link"));
    const std::optional<QString> wanted = episodeId(link);

    const QByteArray body = co_await FileDownloader::fetch(m_network, lookupURL(show.captured(1)),
                                                           cancellation, {.maxMemoryBody = maxAnswerSize});
    co_return readAnswer(body, wanted);
}

ApplePodcasts::Episode ApplePodcasts::readAnswer(const QByteArray& body, const std::optional<QString>& wanted) {
    QJsonParseError parseError;
    const QJsonDocument answer = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DownloadError(QStringLiteral("The podcast directory's answer couldn't be read (%1).")
                                .arg(parseError.errorString()));
    const QJsonValue resultsValue = answer.object().value(QStringLiteral("results"));
    const QJsonArray results = resultsValue.toArray();
    // True for an empty list as well, which therefore passes this check and fails later for want
    // of an episode.
    const bool allObjects =
        std::all_of(results.begin(), results.end(), [](const QJsonValue& v) { return v.isObject(); });
    if (!answer.isObject() || !resultsValue.isArray() || !allObjects)
        throw LinkError::notFound(QStringLiteral("that podcast"));

    std::optional<QString> showName;
    std::optional<QJsonObject> chosen;
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        const QString type = result.value(QStringLiteral("wrapperType")).toString();
        // The show's own entry supplies a fallback name wherever it stands in the list. A blank
        // name becomes "Podcast" and still counts as found.
        if (type == QLatin1String("track") && !showName) {
            showName = name(result, QStringLiteral("collectionName")).value_or(QStringLiteral("Podcast"));
        } else if (type == QLatin1String("podcastEpisode") && !chosen &&
                   (!wanted || identifierText(result.value(QStringLiteral("trackId"))) == *wanted)) {
            // The first fit wins. Ids are compared as text, since the answer may write them as
            // numbers and the link has only text.
            chosen = result;
        }
    }
    // Only http and https addresses are downloaded.
    const QUrl audio =
        chosen ? QUrl(text(*chosen, QStringLiteral("episodeUrl")).value_or(QString()), QUrl::StrictMode)
               : QUrl();
    // No match, a missing address and a malformed one all end as an empty URL, so this one test
    // covers them. Past it `chosen` is set, which the dereferences below rely on.
    if (!FileDownloader::isFetchable(audio))
        throw LinkError::notFound(!wanted ? QStringLiteral("an episode")
                                          : QStringLiteral("that episode (it may be too old for "
                                                           "Apple's lookup; paste the show's RSS "
                                                           "feed instead)"));

    // Milliseconds become seconds, 1830500 giving 1830.5; without a number the length stays
    // unknown instead of 0.
    const QJsonValue millis = chosen->value(QStringLiteral("trackTimeMillis"));
    return Episode{name(*chosen, QStringLiteral("trackName")).value_or(QStringLiteral("Episode")),
                   name(*chosen, QStringLiteral("collectionName"))
                       .value_or(showName.value_or(QStringLiteral("Podcast"))),
                   audio,
                   millis.isDouble() ? std::optional<double>(millis.toDouble() / 1000.0) : std::nullopt};
}

} // namespace talvo
