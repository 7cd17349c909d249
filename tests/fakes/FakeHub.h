#pragma once

// A small HTTP/1.1 server on 127.0.0.1 that plays a model hub: it answers GET requests for exact targets
// (path and query) with canned or generated bodies, and can stall, cut a body short or answer any status.
// It runs on its own thread, so a client may block its own thread without stopping the server.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <mutex>

class QThread;

namespace talvo::testing {

class FakeHub : public QObject {
    Q_OBJECT
public:
    struct Response {
        enum class Then { finish, stall, close };

        static Response answer(int status, QByteArray body = {}) {
            Response response;
            response.status = status;
            response.body = std::move(body);
            return response;
        }

        int status = 200;
        QByteArray body;
        /// When not negative, the body is this many bytes of `patternByte(i)`, made as they are sent.
        qint64 generatedSize = -1;
        /// When not negative, only this many bytes of the body are sent, then `then` happens.
        qint64 sendBytes = -1;
        Then then = Then::finish;
        /// Sent as the "Content-Type" header when not empty.
        QByteArray contentType = "application/octet-stream";
        /// When false, no "Content-Length" is sent: the body ends when the connection closes.
        bool announceLength = true;
        /// Sent as the "Location" header when not empty (for redirects).
        QByteArray location;
        /// Called on the server's thread just before the body's last byte is sent.
        std::function<void()> beforeLastByte;
    };

    FakeHub();
    ~FakeHub() override;

    /// "http://127.0.0.1:PORT".
    QUrl baseUrl() const;
    /// Serves `response` for the request target `target` ("/a/b?x=y"); unknown targets get 404.
    void setResponse(const QString& target, Response response);
    void setFile(const QString& target, const QByteArray& body) {
        setResponse(target, Response::answer(200, body));
    }
    /// Every request target received, in order.
    QStringList requests() const;
    int requestCount(const QString& target) const { return requests().count(target); }
    /// Connections the client closed before their whole response was sent.
    int droppedByClient() const;

    static char patternByte(qint64 index) { return char((index * 131 + 7) % 251); }
    /// A JSON listing entry.
    static QByteArray entry(const QString& type, const QString& path, qint64 size = -1);
    /// A JSON array of entries.
    static QByteArray listing(const QList<QByteArray>& entries);

private:
    friend class FakeHubConnection;
    std::optional<Response> response(const QString& target);
    void noteRequest(const QString& target);
    void noteDropped();

    QThread* m_thread;
    QObject* m_server;
    quint16 m_port = 0;
    mutable std::mutex m_lock;
    QHash<QString, Response> m_responses;
    QStringList m_requests;
    int m_dropped = 0;
};

} // namespace talvo::testing
