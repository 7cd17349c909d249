/*
 * Lets one process own an application id on the bus and receive the requests of later ones.
 * claim() exports the object and then asks for the name; forward() is the sending side and turns a
 * LaunchRequest into one blocking method call. On the receiving side a slot turns the call back
 * into a LaunchRequest, queues it on the event loop, and deliver() passes it to the handler.
 */
#include "app/launch/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace talvo {

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

} // namespace

/// org.freedesktop.Application as the first instance serves it. Every call is answered at once; the
/// request runs afterwards from the event loop, so a dialog it opens never keeps the caller waiting.
class ApplicationInterface : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationInterface(SingleInstance* owner) : QObject(owner), m_owner(owner) {}

public slots:
    // An empty LaunchRequest has the kind reopen.
    void Activate(const QVariantMap& /*platformData*/) { post({}); }
    void Open(const QStringList& uris, const QVariantMap& /*platformData*/) {
        post({LaunchRequest::Kind::open, uris, {}});
    }
    void ActivateAction(const QString& name, const QVariantList& /*parameter*/,
                        const QVariantMap& /*platformData*/) {
        post({LaunchRequest::Kind::action, {}, name});
    }

private:
    void post(const LaunchRequest& request) {
        // The request is captured by value because the slot's arguments are gone when the timer
        // fires. With the owner as context object, a request still queued when the owner is
        // destroyed is dropped.
        QTimer::singleShot(0, m_owner, [owner = m_owner, request] { owner->deliver(request); });
    }
    SingleInstance* m_owner;
};

// Object paths allow no dots or hyphens: "org.example.my-app" becomes "/org/example/my_app". Both
// sides derive the path here, so they agree on it.
QString SingleInstance::objectPath(const QString& appId) {
    QString path = u'/' + appId;
    path.replace(u'.', u'/').replace(u'-', u'_');
    return path;
}

SingleInstance::SingleInstance(QDBusConnection bus, QString appId, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_appId(std::move(appId)) {}

SingleInstance::~SingleInstance() {
    // Only an instance that won the name gives it back.
    if (m_registered) {
        m_bus.unregisterObject(objectPath(m_appId));
        m_bus.unregisterService(m_appId);
    }
}

SingleInstance::Claim SingleInstance::claim() {
    if (!m_bus.isConnected() || !m_bus.interface())
        return Claim::noBus;
    if (!m_interface) {
        m_interface = new ApplicationInterface(this);
        if (!m_bus.registerObject(objectPath(m_appId), m_interface,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors))
            return Claim::noBus;
    }
    // Without queueing, a losing process gets its answer now and does not inherit the name later;
    // without replacement, the owner keeps it until it lets go.
    const auto reply = m_bus.interface()->registerService(m_appId, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Claim::noBus;
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(objectPath(m_appId));
        return Claim::taken;
    }
    m_registered = true;
    return Claim::first;
}

bool SingleInstance::forward(const LaunchRequest& request, int timeoutMs) {
    const QString path = objectPath(m_appId);
    QDBusMessage call;
    const QVariantMap platformData;
    // The arguments must match the slots of ApplicationInterface in order and type, including the
    // empty platform data, or the owner finds no slot to call.
    switch (request.kind) {
    case LaunchRequest::Kind::reopen:
        call =
            QDBusMessage::createMethodCall(m_appId, path, applicationInterface, QStringLiteral("Activate"));
        call << platformData;
        break;
    case LaunchRequest::Kind::open:
        call = QDBusMessage::createMethodCall(m_appId, path, applicationInterface, QStringLiteral("Open"));
        call << request.uris << platformData;
        break;
    case LaunchRequest::Kind::action:
        call = QDBusMessage::createMethodCall(m_appId, path, applicationInterface,
                                              QStringLiteral("ActivateAction"));
        call << request.action << QVariantList() << platformData;
        break;
    }
    // Only a running instance may answer: the bus never starts one for the call.
    call.setAutoStartService(false);
    // An error reply, a timeout and a missing connection all count as not delivered.
    return m_bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::deliver(const LaunchRequest& request) {
    // A request that arrives before a handler is set is dropped.
    if (m_handler)
        m_handler(request);
}

} // namespace talvo

#include "SingleInstance.moc"
