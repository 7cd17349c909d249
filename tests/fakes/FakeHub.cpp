/*
 * Requests are read and answered on one server thread, while a test scripts responses and reads
 * the counts from its own; a mutex guards the response table, the request list and the drop count
 * between them. A connection gathers the request head, asks the hub for the matching response and
 * sends it in chunks, refilling whenever the socket reports written bytes. It serves one request,
 * then closes or stalls.
 */
#include "fakes/FakeHub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace talvo::testing {

namespace {

constexpr qint64 chunkSize = 256 * 1024;
// Filling pauses once this much is queued, so a huge generated body is never held in memory whole.
constexpr qint64 socketBacklog = 1024 * 1024;

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// One client connection: reads one request, then sends its response at the pace the socket drains.
class FakeHubConnection : public QObject {
public:
    FakeHubConnection(FakeHub& hub, QTcpSocket* socket) : QObject(socket), m_hub(hub), m_socket(socket) {
        connect(socket, &QTcpSocket::readyRead, this, &FakeHubConnection::readRequest);
        connect(socket, &QTcpSocket::bytesWritten, this, &FakeHubConnection::sendMore);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (m_responding && m_sent < totalLength())
                m_hub.noteDropped();
            m_responding = false;
            // The connection is the socket's child and goes with it; deletion is deferred because
            // this runs inside the socket's own signal.
            m_socket->deleteLater();
        });
    }

private:
    void readRequest() {
        if (m_responding)
            return;
        m_request += m_socket->readAll();
        const qsizetype end = m_request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> line = m_request.left(m_request.indexOf("\r\n")).split(' ');
        const QString target = line.size() >= 2 ? QString::fromUtf8(line[1]) : QString();
        m_hub.noteRequest(target);
        m_response = m_hub.response(target).value_or(FakeHub::Response::answer(404, "Not Found"));
        // The full length is announced even when sendBytes cuts the body: 1000 bytes with
        // sendBytes 400 announce 1000 and send 400, so the client can tell it is short.
        const qint64 length =
            m_response.generatedSize >= 0 ? m_response.generatedSize : m_response.body.size();
        m_toSend = m_response.sendBytes >= 0 ? std::min(m_response.sendBytes, length) : length;
        m_responding = true;
        m_socket->write(
            QByteArray("HTTP/1.1 ") + QByteArray::number(m_response.status) + ' ' +
            reason(m_response.status) + "\r\n" +
            (m_response.contentType.isEmpty() ? QByteArray()
                                              : "Content-Type: " + m_response.contentType + "\r\n") +
            (m_response.announceLength ? "Content-Length: " + QByteArray::number(length) + "\r\n" : QByteArray()) +
            "Connection: close\r\n" +
            (m_response.location.isEmpty() ? QByteArray() : "Location: " + m_response.location + "\r\n") +
            "\r\n");
        sendMore();
    }

    void sendMore() {
        if (!m_responding)
            return;
        while (m_sent < m_toSend && m_socket->bytesToWrite() < socketBacklog) {
            qint64 n = std::min(chunkSize, m_toSend - m_sent);
            // The last byte of an uncut body gets a pass of its own: a 10-byte body goes as 9
            // bytes, then the hook runs, then 1 byte. A cut or empty body never runs the hook.
            const bool finalByte = m_toSend == totalLength() && m_sent + n == m_toSend;
            if (finalByte && n > 1) {
                --n; // the last byte goes out alone, after the hook
            } else if (finalByte && m_response.beforeLastByte) {
                m_response.beforeLastByte();
            }
            m_socket->write(bodyBytes(m_sent, n));
            m_sent += n;
        }
        // bytesWritten keeps firing while the socket drains, so m_ended prevents a second close.
        if (m_sent < m_toSend || m_ended)
            return;
        // Stalling applies only to a cut body; a fully sent one closes, which also marks its end
        // when no length was announced.
        if (m_response.then == FakeHub::Response::Then::stall && m_toSend < totalLength())
            return;
        m_ended = true;
        m_socket->disconnectFromHost();
    }

    qint64 totalLength() const {
        return m_response.generatedSize >= 0 ? m_response.generatedSize : m_response.body.size();
    }

    QByteArray bodyBytes(qint64 from, qint64 n) {
        if (m_response.generatedSize < 0)
            return m_response.body.mid(from, n);
        // The pattern repeats every 251 bytes: one block serves every offset.
        if (m_pattern.isEmpty()) {
            m_pattern.resize(chunkSize + 251);
            for (qint64 i = 0; i < m_pattern.size(); ++i)
                m_pattern[i] = FakeHub::patternByte(i);
        }
        // Offset 262144 leaves 100 after division by 251, so that slice starts at index 100; the
        // extra 251 bytes leave room for the largest start, 250.
        return m_pattern.mid(from % 251, n);
    }

    FakeHub& m_hub;
    QTcpSocket* m_socket;
    QByteArray m_request;
    QByteArray m_pattern;
    FakeHub::Response m_response;
    qint64 m_toSend = 0;
    qint64 m_sent = 0;
    bool m_responding = false;
    bool m_ended = false;
};

// The server moves to its thread before listening so that its sockets are created there. The
// blocking call returns once m_port is set, so baseUrl() can read it without the lock.
FakeHub::FakeHub() : m_thread(new QThread), m_server(nullptr) {
    auto* server = new QTcpServer;
    server->moveToThread(m_thread);
    m_server = server;
    m_thread->start();
    QMetaObject::invokeMethod(
        server,
        [this, server] {
            server->listen(QHostAddress::LocalHost, 0);
            m_port = server->serverPort();
            connect(server, &QTcpServer::newConnection, server, [this, server] {
                while (QTcpSocket* socket = server->nextPendingConnection())
                    new FakeHubConnection(*this, socket);
            });
        },
        Qt::BlockingQueuedConnection);
}

// The server and its child sockets are deleted on the thread they live on, which needs its event
// loop still running. The wait keeps the hub alive until the connections that refer to it are
// gone.
FakeHub::~FakeHub() {
    QMetaObject::invokeMethod(
        m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QUrl FakeHub::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void FakeHub::setResponse(const QString& target, Response response) {
    std::lock_guard locker(m_lock);
    m_responses.insert(target, std::move(response));
}

QStringList FakeHub::requests() const {
    std::lock_guard locker(m_lock);
    return m_requests;
}

int FakeHub::droppedByClient() const {
    std::lock_guard locker(m_lock);
    return m_dropped;
}

// Hands out a copy, so beforeLastByte runs without the lock and may call the hub's methods;
// replacing a response leaves one in progress unchanged.
std::optional<FakeHub::Response> FakeHub::response(const QString& target) {
    std::lock_guard locker(m_lock);
    const auto it = m_responses.constFind(target);
    if (it == m_responses.constEnd())
        return std::nullopt;
    return *it;
}

void FakeHub::noteRequest(const QString& target) {
    std::lock_guard locker(m_lock);
    m_requests.append(target);
}

void FakeHub::noteDropped() {
    std::lock_guard locker(m_lock);
    ++m_dropped;
}

QByteArray FakeHub::entry(const QString& type, const QString& path, qint64 size) {
    QJsonObject object{{QStringLiteral("type"), type},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("oid"), QStringLiteral("0123abcd")}};
    // A negative size leaves the key out; zero is written.
    if (size >= 0)
        object.insert(QStringLiteral("size"), size);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray FakeHub::listing(const QList<QByteArray>& entries) {
    return '[' + entries.join(',') + ']';
}

} // namespace talvo::testing
