#pragma once

// The language model on Linux: a local server that speaks the OpenAI-compatible chat-completions
// protocol ("<endpoint>/models", "<endpoint>/chat/completions"), at an address the user configures.
// Only loopback addresses are accepted, so that nothing the user dictated leaves the computer.
//
// Availability must be answered at once, but only the server knows whether it has a model loaded.
// So the answer comes from the last probe of "<endpoint>/models"; a probe runs in the background when
// the address changes, when the last answer is older than the refresh interval, and after an exchange
// could not reach the server.
// Main thread only: probes and exchanges run on its event loop.

#include "intelligence/LanguageModel.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace talvo {

class Prefs;

class LocalLanguageModel : public QObject, public LanguageModel {
    Q_OBJECT
public:
    /// The setting that holds the endpoint, e.g. "http://127.0.0.1:8080/v1"; empty or absent: none.
    static constexpr const char* endpointKey = "localModelEndpoint";

    /// Over the endpoint setting of `prefs`; a change made there is probed at once.
    explicit LocalLanguageModel(Prefs& prefs, QObject* parent = nullptr);
    ~LocalLanguageModel() override;

    /// The endpoint that `text` names, when it is an http or https address on a loopback host
    /// (127.0.0.0/8, ::1 or "localhost"); nothing otherwise. A trailing slash is dropped.
    static std::optional<QUrl> acceptedEndpoint(const QString& text);

    /// The endpoint in use; empty when none is configured or the stored address is refused.
    QUrl endpoint() const;
    /// Stores a new endpoint (an empty text removes it) and probes it. Returns false, and changes
    /// nothing, for an address that is not accepted.
    bool setEndpoint(const QString& text);

    Availability availability() override;
    /// Waits for a probe under way while the model is not known to be available, at most the probe's
    /// time limit and a little more.
    QCoro::Task<Availability> settledAvailability() override;
    QCoro::Task<QString> respond(QString instructions, QString prompt) override;

    /// Probes the endpoint now, in the background.
    void refresh();

    void setRefreshInterval(std::chrono::milliseconds interval) { m_refreshInterval = interval; }
    void setProbeTimeout(std::chrono::milliseconds timeout) { m_probeTimeout = timeout; }
    /// The longest an exchange may take in all, however the server paces its bytes.
    void setExchangeTimeout(std::chrono::milliseconds timeout) { m_exchangeTimeout = timeout; }

    /// Longer than any reply of a model list or a chat answer: a longer one is refused as it comes in.
    static constexpr qint64 maxReplyBytes = qint64(4) << 20;

signals:
    void availabilityChanged();
    /// A probe has come back, whatever it found (also when the availability stayed the same), or the
    /// model is going away.
    void probed();

private:
    void syncEndpoint();
    QCoro::Task<> probe();
    void settleProbe(QNetworkReply& reply, const QByteArray& body);
    void setState(Availability state, QString modelID);
    QNetworkRequest request(const QString& path, std::chrono::milliseconds timeout) const;

    Prefs& m_prefs;
    QNetworkAccessManager m_network;
    QUrl m_endpoint;
    QString m_storedText; // the setting as last read, to notice changes made elsewhere
    Availability m_state = Availability::systemUnsupported;
    QString m_modelID;
    QElapsedTimer m_checked; // since the last finished probe; invalid: never probed or out of date
    bool m_probing = false;
    bool m_closing = false;   // set while the destructor ends the exchanges in flight
    quint64 m_generation = 0; // bumped whenever the endpoint changes, so a late probe result is dropped
    std::chrono::milliseconds m_refreshInterval{30000};
    std::chrono::milliseconds m_probeTimeout{2000};
    std::chrono::milliseconds m_exchangeTimeout{120000};
};

} // namespace talvo
