/*
 * Turns the bytes of a podcast feed into one downloadable episode in a single forward pass.
 * `fetch` gets the body and hands it to `read`, which turns away what does not look like markup,
 * lets the parser collect two titles and an enclosure, and checks the audio address before it
 * gives out an episode. The parser tells channel from episode by an in-item flag and an item
 * count.
 */
#include "recordings/Feed.h"

#include "speechmodels/FileDownloader.h"
#include "model/LinkImporterTypes.h"

#include <QBuffer>
#include <QXmlStreamReader>

namespace talvo {

using LinkImporter::LinkError;

namespace {

bool isItem(QStringView name) {
    return name == u"item" || name == u"entry";
}

} // namespace

void Feed::FeedParser::parse(QXmlStreamReader& document) {
    // `atEnd` is also true after a parse error, so malformed input ends the loop.
    while (!document.atEnd()) {
        switch (document.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(document);
            break;
        case QXmlStreamReader::Characters:
            // CDATA sections are text too: many feeds give their titles only that way.
            m_text += document.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!endElement(document.qualifiedName()))
                return;
            break;
        default:
            break;
        }
    }
}

void Feed::FeedParser::startElement(QXmlStreamReader& document) {
    // Text of earlier elements and the white space between tags is dropped here, so at the end of
    // a plain title the buffer holds that title alone.
    m_text.clear();
    const QStringView name = document.qualifiedName();
    if (isItem(name)) {
        m_inItem = true;
        ++m_itemCount;
    }
    // The count stays 1 between the first and second item, so the flag is needed too: an enclosure
    // outside an item is ignored. Of several enclosures in the first item, the first one wins.
    if (!m_inItem || m_itemCount != 1 || firstEnclosure)
        return;
    const QXmlStreamAttributes attributes = document.attributes();
    if (name == u"enclosure" && attributes.hasAttribute(QStringLiteral("url"))) {
        firstEnclosure = attributes.value(QStringLiteral("url")).toString(); // RSS
    } else if (name == u"link" && attributes.value(QStringLiteral("rel")) == u"enclosure" &&
               attributes.hasAttribute(QStringLiteral("href"))) {
        firstEnclosure = attributes.value(QStringLiteral("href")).toString(); // Atom
    }
}

bool Feed::FeedParser::endElement(QStringView name) {
    if (name == u"title") {
        if (m_inItem && m_itemCount == 1) {
            if (!firstItemTitle)
                firstItemTitle = m_text.trimmed();
        } else if (!m_inItem && !channelTitle) {
            // A feed's image block may have a title of its own; as the first one is kept, a later
            // one does not replace it.
            channelTitle = m_text.trimmed();
        }
    } else if (isItem(name)) {
        m_inItem = false;
        // Stopping here means that a channel title placed after the first item is not seen, and
        // `read` falls back to "Podcast".
        if (firstEnclosure)
            return false;
    }
    return true;
}

ApplePodcasts::Episode Feed::read(const QByteArray& body, const QString& mimeType) {
    // `first` must not be asked for more bytes than there are, hence the `min` for short and empty
    // bodies.
    if (!mimeType.contains(QLatin1String("xml")) && !mimeType.contains(QLatin1String("rss")) &&
        !body.first(std::min<qsizetype>(body.size(), 200)).contains('<'))
        throw LinkError::notFound(QStringLiteral("a podcast feed"));

    // Read through a device, the document is decoded block by block as parsing goes, so a large feed
    // costs no more than its first item. Feeds use prefixes they never declare; names are taken as
    // written. The reader expands no external entities.
    QBuffer device;
    // The data goes in before the buffer is opened, because an open QBuffer ignores `setData`.
    device.setData(body);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader document(&device);
    document.setNamespaceProcessing(false);
    FeedParser parser;
    parser.parse(document);

    // Only http and https addresses are downloaded.
    const QUrl audio(parser.firstEnclosure.value_or(QString()), QUrl::StrictMode);
    if (!parser.firstEnclosure || !FileDownloader::isFetchable(audio))
        throw LinkError::notFound(QStringLiteral("an episode in that feed"));
    return {parser.firstItemTitle.value_or(QStringLiteral("Episode")),
            parser.channelTitle.value_or(QStringLiteral("Podcast")), audio, std::nullopt};
}

// The coroutine keeps its own copy of `link`, but `network` and `cancellation` must outlive the
// task.
QCoro::Task<ApplePodcasts::Episode> Feed::fetch(QNetworkAccessManager& network, QUrl link,
                                                const Cancellation* cancellation) {
    const FileDownloader::Body body = co_await FileDownloader::fetchBody(
        network, link, cancellation, {.maxMemoryBody = ApplePodcasts::maxAnswerSize});
    co_return read(body.bytes, body.mimeType);
}

} // namespace talvo
