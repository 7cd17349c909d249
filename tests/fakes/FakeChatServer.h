#pragma once

// A scripted OpenAI-compatible chat server on 127.0.0.1 for tests: "GET /v1/models" answers with the
// models reply, "POST /v1/chat/completions" with the next scripted reply (HTTP 500 when none is left).
// Every reply can be delayed or replaced by a dropped connection; every request is recorded with its
// exact body.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace talvo::fakes {

class FakeChatServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        bool drop = false;       ///< close the connection without answering
        QByteArray extraHeaders; ///< complete header lines, each ending in "\r\n"
        int trickleMs = 0;       ///< sends the body a byte at a time, one every this many milliseconds
        qint64 hugeBytes = 0;    ///< sends this many bytes of filler after the body, as fast as they go
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };

    explicit FakeChatServer(QObject* parent = nullptr);

    /// Listens on 127.0.0.1 (any free port when `port` is 0).
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;
    /// "http://127.0.0.1:PORT/v1"
    QString endpoint() const;

    /// A chat-completions reply whose message content is `content`.
    static Reply chat(const QString& content, int delayMs = 0);
    /// A models list naming one model.
    static Reply models(const QString& id, int delayMs = 0);

    void setModelsReply(const Reply& reply) { m_models = reply; }
    void enqueueChat(const Reply& reply) { m_chat.append(reply); }

    /// The recorded chat-completions requests, in order.
    QList<Request> chatRequests() const;
    /// Bytes of bodies sent so far (what a client took in before it hung up, for huge replies).
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

private:
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);

    QTcpServer m_server;
    Reply m_models;
    QList<Reply> m_chat;
    QList<Request> m_requests;
    qint64 m_bodyBytesSent = 0;
};

} // namespace talvo::fakes
