/*
 * Plays a chat server over real HTTP on the loopback address, answering with replies scripted by
 * the test. Bytes from a connection are gathered until one request is whole, which is then
 * recorded and matched to a reply; after the reply's delay `answer` writes it out and closes the
 * connection. The model list is answered the same way each time, while each chat request uses up
 * the next scripted reply. A reply can also drop the connection, trickle its body or pad it to a
 * huge size, to try a client's timeouts and limits.
 */
#include "fakes/FakeChatServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace talvo::fakes {

FakeChatServer::FakeChatServer(QObject* parent)
    : QObject(parent), m_models(models(QStringLiteral("test-model"))) {
    // One signal may stand for several waiting connections, hence the loop. Each socket deletes
    // itself once it is disconnected.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// Port 0 lets the system pick a free one, which `port` and `endpoint` then report, so call this
// before them.
bool FakeChatServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

// Stops taking new connections; those already accepted are still answered.
void FakeChatServer::close() {
    m_server.close();
}

quint16 FakeChatServer::port() const {
    return m_server.serverPort();
}

QString FakeChatServer::endpoint() const {
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(port());
}

FakeChatServer::Reply FakeChatServer::chat(const QString& content, int delayMs) {
    const QJsonObject message{{u"role"_qs, u"assistant"_qs}, {u"content"_qs, content}};
    const QJsonObject choice{{u"index"_qs, 0}, {u"message"_qs, message}, {u"finish_reason"_qs, u"stop"_qs}};
    const QJsonObject body{{u"object"_qs, u"chat.completion"_qs}, {u"choices"_qs, QJsonArray{choice}}};
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact), delayMs, false, {}};
}

FakeChatServer::Reply FakeChatServer::models(const QString& id, int delayMs) {
    const QJsonObject body{
        {u"object"_qs, u"list"_qs},
        {u"data"_qs, QJsonArray{QJsonObject{{u"id"_qs, id}, {u"object"_qs, u"model"_qs}}}}};
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact), delayMs, false, {}};
}

// Picks by path alone and keeps the order of arrival. Requests that found no scripted reply are
// included.
QList<FakeChatServer::Request> FakeChatServer::chatRequests() const {
    QList<Request> out;
    for (const Request& r : m_requests) {
        if (r.path == "/v1/chat/completions")
            out.append(r);
    }
    return out;
}

void FakeChatServer::onReadyRead(QTcpSocket* socket) {
    // One request per connection: the replies say "Connection: close".
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // TCP may deliver a request in pieces, so what has come so far is kept on the socket until the
    // next call.
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // Stays 0 without a Content-Length header, as in a GET, so the request is whole as soon as its
    // headers are.
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n". With headers ending at 120 and a body of 50 bytes,
    // nothing happens until 174 bytes are there.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    socket->setProperty("buffer", QByteArray());
    // Later bytes on this connection must not be read as a second request and use up another
    // scripted reply.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    Request request{requestLine.value(0), requestLine.value(1), buffer.mid(headerEnd + 4, length)};
    m_requests.append(request);

    // A chat request with no script left gets a 500 at once, so a test that sends too many sees an
    // error and not a hang.
    Reply reply;
    if (request.method == "GET" && request.path == "/v1/models")
        reply = m_models;
    else if (request.method == "POST" && request.path == "/v1/chat/completions" && !m_chat.isEmpty())
        reply = m_chat.takeFirst();
    else
        reply = {
            request.path.startsWith("/v1/") ? 500 : 404, R"({"error":"nothing scripted"})", 0, false, {}};

    // The client may hang up during the delay and the socket be deleted; the guard is then null
    // and the reply is discarded.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
        if (guard)
            answer(guard, reply);
    });
}

void FakeChatServer::answer(QTcpSocket* socket, const Reply& reply) {
    if (reply.drop) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The filler counts towards Content-Length, so the client is told the full size before the
    // body starts.
    const qint64 length = reply.body.size() + reply.hugeBytes;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    // The blank line follows the extra headers directly, so each of them has to bring its own
    // "\r\n".
    out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(length) +
           "\r\nConnection: close\r\n" + reply.extraHeaders + "\r\n";
    if (reply.trickleMs > 0) {
        socket->write(out);
        // As a child of the socket the timer ends with it if the client leaves early. The body
        // goes out one byte per tick, so 20 bytes at 50 ms take about a second.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent, body = reply.body] {
            socket->write(body.mid((*sent)++, 1));
            ++m_bodyBytesSent;
            if (*sent == body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(reply.trickleMs);
        return;
    }
    socket->write(out + reply.body);
    m_bodyBytesSent += reply.body.size();
    if (reply.hugeBytes > 0) {
        // Written as the socket takes it, so the filler never sits in this process's memory whole.
        auto left = std::make_shared<qint64>(reply.hugeBytes);
        const auto more = [this, socket, left] {
            // Blanks after a JSON value are still valid JSON, so the padded body stays parseable.
            static const QByteArray filler(64 * 1024, ' ');
            // Tops the socket's queue up until it holds 256 KiB or more, and `bytesWritten` calls
            // again as it drains. A filler of 150000 bytes goes out as 65536, 65536 and 18928.
            while (*left > 0 && socket->bytesToWrite() < 4 * filler.size()) {
                const qint64 n = std::min<qint64>(*left, filler.size());
                socket->write(filler.constData(), n);
                *left -= n;
                m_bodyBytesSent += n;
            }
            if (*left == 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
        return;
    }
    // Closes only after the bytes still queued have been written, so the reply is not cut short.
    socket->disconnectFromHost();
}

} // namespace talvo::fakes
