#include "intelligence/LocalLanguageModel.h"

#include "model/DeleteLater.h"
#include "model/Prefs.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string_view>

namespace talvo {

namespace {

using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

int httpStatus(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A reply's body read as it comes, at most `maxBytes` of it, within `limit` for the whole exchange; past
// either the reply is aborted. The transfer timeout alone restarts at every byte, so a server that sends
// one now and then would be waited on for ever, and a reply read only at its end sits in memory whole.
class BoundedBody : public QObject {
public:
    BoundedBody(QNetworkReply* reply, qint64 maxBytes, std::chrono::milliseconds limit)
        : QObject(reply), m_reply(reply), m_maxBytes(maxBytes) {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
        m_deadline.start(limit);
        connect(reply, &QNetworkReply::readyRead, this, &BoundedBody::take);
    }

    /// After the reply finished: everything it held, unless it went past a bound.
    QByteArray bytes() {
        take();
        return m_bytes;
    }
    bool tooLarge() const { return m_tooLarge; }
    bool timedOut() const { return m_timedOut; }

private:
    void take() {
        if (m_tooLarge)
            return;
        m_bytes += m_reply->read(m_maxBytes + 1 - m_bytes.size());
        if (m_bytes.size() > m_maxBytes) {
            m_tooLarge = true;
            m_bytes.clear();
            m_reply->abort();
        }
    }

    QNetworkReply* m_reply;
    qint64 m_maxBytes;
    QTimer m_deadline;
    QByteArray m_bytes;
    bool m_tooLarge = false;
    bool m_timedOut = false;
};

} // namespace

LocalLanguageModel::LocalLanguageModel(Prefs& prefs, QObject* parent) : QObject(parent), m_prefs(prefs) {
    static_assert(std::string_view(endpointKey) == std::string_view(Prefs::localModelEndpointKey));
    // Loopback only, and it stays that way: no proxy, and no redirect is followed to another host.
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_storedText = QStringLiteral("\x01"); // never a stored value: the first sync always reads the setting
    syncEndpoint();
    connect(&m_prefs, &Prefs::localModelEndpointChanged, this, [this] {
        syncEndpoint();
        refresh();
    });
}

LocalLanguageModel::~LocalLanguageModel() {
    // Every waiting coroutine is resumed now, with an error, rather than left suspended for ever.
    m_closing = true;
    emit probed(); // nobody waits for a probe that will not come back
    const QList<QNetworkReply*> replies = m_network.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies)
        reply->abort();
}

std::optional<QUrl> LocalLanguageModel::acceptedEndpoint(const QString& text) {
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return std::nullopt;
    const QString host = url.host();
    if (host.isEmpty())
        return std::nullopt;
    if (host != u"localhost") {
        const QHostAddress address(host);
        if (address.isNull() || !address.isLoopback())
            return std::nullopt;
    }
    url.setQuery(QString());
    url.setFragment(QString());
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return url;
}

QUrl LocalLanguageModel::endpoint() const {
    return m_endpoint;
}

bool LocalLanguageModel::setEndpoint(const QString& text) {
    const QString trimmed = text.trimmed();
    QString stored;
    if (!trimmed.isEmpty()) {
        const std::optional<QUrl> url = acceptedEndpoint(trimmed);
        if (!url)
            return false;
        stored = url->toString();
    }
    // A changed setting is probed through its change signal; an unchanged one is probed here.
    const bool unchanged = stored == m_prefs.localModelEndpoint();
    m_prefs.setLocalModelEndpoint(stored);
    if (unchanged) {
        syncEndpoint();
        refresh();
    }
    return true;
}

void LocalLanguageModel::syncEndpoint() {
    const QString text = m_prefs.localModelEndpoint();
    if (text == m_storedText)
        return;
    m_storedText = text;
    // An address refused here was written by hand: it counts as none.
    m_endpoint = acceptedEndpoint(text).value_or(QUrl());
    ++m_generation;
    m_checked.invalidate();
    setState(m_endpoint.isEmpty() ? Availability::systemUnsupported : Availability::modelNotReady, QString());
}

void LocalLanguageModel::setState(Availability state, QString modelID) {
    m_modelID = std::move(modelID);
    if (state == m_state)
        return;
    m_state = state;
    emit availabilityChanged();
}

LanguageModel::Availability LocalLanguageModel::availability() {
    syncEndpoint();
    if (m_endpoint.isEmpty())
        return Availability::systemUnsupported;
    if (!m_checked.isValid() || m_checked.elapsed() >= m_refreshInterval.count())
        refresh();
    return m_state;
}

QCoro::Task<LanguageModel::Availability> LocalLanguageModel::settledAvailability() {
    const Availability now = availability(); // starts the probe when one is due
    if (!m_probing || now == Availability::available)
        co_return now;
    // The probe ends itself after its time limit; the margin covers a reply that is being read then.
    QPointer<LocalLanguageModel> self(this);
    auto answered = qCoro(this, &LocalLanguageModel::probed, m_probeTimeout + std::chrono::milliseconds(500));
    co_await answered;
    if (!self || m_closing)
        co_return Availability::otherReason;
    co_return m_state;
}

void LocalLanguageModel::refresh() {
    syncEndpoint();
    if (m_endpoint.isEmpty() || m_probing)
        return;
    probe();
}

QNetworkRequest LocalLanguageModel::request(const QString& path, std::chrono::milliseconds timeout) const {
    QUrl url = m_endpoint;
    url.setPath(url.path() + QLatin1Char('/') + path);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

QCoro::Task<> LocalLanguageModel::probe() {
    m_probing = true;
    const quint64 generation = m_generation;
    QPointer<LocalLanguageModel> self(this);
    ReplyPtr reply(m_network.get(request(QStringLiteral("models"), m_probeTimeout)));
    auto* body = new BoundedBody(reply.get(), maxReplyBytes, m_probeTimeout);
    co_await reply.get();
    if (!self || m_closing) {
        if (!self)
            (void)reply.release(); // went with the network manager
        co_return;
    }
    m_probing = false;
    if (generation != m_generation) {
        refresh(); // the address changed meanwhile: this answer is about the old one
        co_return;
    }

    m_checked.start();
    settleProbe(*reply, body->tooLarge() ? QByteArray() : body->bytes());
    emit probed();
}

void LocalLanguageModel::settleProbe(QNetworkReply& reply, const QByteArray& body) {
    const int status = httpStatus(reply);
    if (status == 503) { // servers answer so while they load the model
        setState(Availability::modelNotReady, QString());
        return;
    }
    if (reply.error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        setState(Availability::otherReason, QString());
        return;
    }
    const QJsonArray models = QJsonDocument::fromJson(body).object().value(u"data").toArray();
    const QString id = models.isEmpty() ? QString() : models.first().toObject().value(u"id").toString();
    setState(id.isEmpty() ? Availability::otherReason : Availability::available, id);
}

QCoro::Task<QString> LocalLanguageModel::respond(QString instructions, QString prompt) {
    syncEndpoint();
    if (m_endpoint.isEmpty() || m_modelID.isEmpty())
        throw LanguageModelError(QStringLiteral("no local language model is ready"));

    const QJsonObject body{
        {u"model"_qs, m_modelID},
        {u"messages"_qs, QJsonArray{QJsonObject{{u"role"_qs, u"system"_qs}, {u"content"_qs, instructions}},
                                    QJsonObject{{u"role"_qs, u"user"_qs}, {u"content"_qs, prompt}}}},
        {u"stream"_qs, false},
    };
    QNetworkRequest req = request(QStringLiteral("chat/completions"), m_exchangeTimeout);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QPointer<LocalLanguageModel> self(this);
    ReplyPtr reply(m_network.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    auto* received = new BoundedBody(reply.get(), maxReplyBytes, m_exchangeTimeout);
    co_await reply.get();
    if (!self || m_closing) {
        if (!self)
            (void)reply.release();
        throw LanguageModelError(QStringLiteral("the local language model was shut down"));
    }
    if (received->tooLarge())
        throw LanguageModelError(QStringLiteral("the local language model's reply was too long"));
    if (received->timedOut()) {
        refresh(); // the server may be stuck: find out before the next use
        throw LanguageModelError(QStringLiteral("the local language model didn't answer in time"));
    }

    const int status = httpStatus(*reply);
    if (status == 0 && reply->error() != QNetworkReply::NoError) {
        refresh(); // the server may be gone: find out before the next use
        if (reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError)
            throw LanguageModelError(QStringLiteral("the local language model didn't answer in time"));
        throw LanguageModelError(
            QStringLiteral("couldn't reach the local language model (%1)").arg(reply->errorString()));
    }
    if (status < 200 || status >= 300)
        throw LanguageModelError(
            QStringLiteral("the local language model answered with HTTP status %1").arg(status));

    const QJsonValue content = QJsonDocument::fromJson(received->bytes())
                                   .object()
                                   .value(u"choices")
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(u"message")
                                   .toObject()
                                   .value(u"content");
    if (!content.isString())
        throw LanguageModelError(QStringLiteral("the local language model's reply couldn't be read"));
    co_return content.toString();
}

} // namespace talvo
