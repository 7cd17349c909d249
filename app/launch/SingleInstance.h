#pragma once

// One Talvo per session. The first instance owns the application id on the session bus and serves
// org.freedesktop.Application there; a later launch finds the id taken, hands its request to the owner
// and ends.

#include "app/launch/LaunchRequest.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace talvo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        /// This process owns the id and serves requests.
        first,
        /// Another process owns it.
        taken,
        /// No session bus: this process runs alone, unreachable for later launches.
        noBus,
    };

    /// The bus object path of an application id, as org.freedesktop.Application names it.
    static QString objectPath(const QString& appId);

    SingleInstance(QDBusConnection bus, QString appId, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Tries to own the id. The object is on the bus before the name, so a launch that finds the name
    /// taken can always reach the owner.
    Claim claim();

    /// Hands `request` to the instance that owns the id and waits for it to accept; false when none
    /// answered.
    bool forward(const LaunchRequest& request, int timeoutMs = 25000);

    /// Called, on the main thread and after the bus call has been answered, for every request that
    /// reaches the first instance.
    void setHandler(std::function<void(const LaunchRequest&)> handler) { m_handler = std::move(handler); }

    /// The object on the bus, once claimed: further interfaces join it as adaptors (its children).
    QObject* busObject() const { return m_interface; }

private:
    friend class ApplicationInterface;
    void deliver(const LaunchRequest& request);

    QDBusConnection m_bus;
    QString m_appId;
    QObject* m_interface = nullptr;
    bool m_registered = false;
    std::function<void(const LaunchRequest&)> m_handler;
};

} // namespace talvo
