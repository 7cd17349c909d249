// GLib's headers use "signals" as a name, which Qt defines as a keyword: they come first.
#include <gio/gio.h>

#include "platform/linux/DesktopDoNotDisturb.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QProcessEnvironment>

namespace talvo {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString inhibited = QStringLiteral("Inhibited");

constexpr const char* gnomeSchema = "org.gnome.desktop.notifications";
constexpr const char* gnomeKey = "show-banners";

/// GNOME's notification settings, or null where the schema is not installed (creating settings of an
/// unknown schema would abort the process).
GSettings* gnomeSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, gnomeSchema, TRUE);
    if (!schema)
        return nullptr;
    const bool hasKey = g_settings_schema_has_key(schema, gnomeKey);
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(gnomeSchema) : nullptr;
}

} // namespace

struct DesktopDoNotDisturb::Gnome {
    GSettings* settings = nullptr;
    gulong handler = 0;
    ~Gnome() {
        if (handler)
            g_signal_handler_disconnect(settings, handler);
        g_object_unref(settings);
    }
};

DesktopDoNotDisturb::DesktopDoNotDisturb(QDBusConnection bus, bool watchGnome, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    if (watchGnome) {
        if (GSettings* settings = gnomeSettings()) {
            m_gnome = std::make_unique<Gnome>();
            m_gnome->settings = settings;
            m_gnomeQuiet = !g_settings_get_boolean(settings, gnomeKey);
            // GLib calls back from the main context, which Qt's event loop runs on this thread.
            m_gnome->handler = g_signal_connect(
                settings, "changed::show-banners", G_CALLBACK(+[](GSettings* s, gchar*, gpointer self) {
                    static_cast<DesktopDoNotDisturb*>(self)->setGnomeQuiet(!g_settings_get_boolean(s, gnomeKey));
                }),
                this);
        }
    }
    if (!m_bus.isConnected())
        return;
    m_bus.connect(service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    auto* watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopDoNotDisturb::onServerChanged);
    // The state at start is read at once and told to no one: it is where Talvo starts, not a change the
    // user made. Bounded, and never starting a server, since start-up waits for it.
    const QDBusMessage reply = m_bus.call(inhibitedQuery(), QDBus::Block, 1000);
    m_inhibited = reply.type() == QDBusMessage::ReplyMessage &&
                  reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

DesktopDoNotDisturb::~DesktopDoNotDisturb() = default;

bool DesktopDoNotDisturb::isGnomeSession() {
    const QString desktops = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    return desktops.split(u':').contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

bool DesktopDoNotDisturb::setGnomeShowBanners(bool show) {
    GSettings* settings = gnomeSettings();
    if (!settings)
        return false;
    const bool written = g_settings_set_boolean(settings, gnomeKey, show);
    g_object_unref(settings);
    return written;
}

QDBusMessage DesktopDoNotDisturb::inhibitedQuery() {
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    get << service << inhibited;
    get.setAutoStartService(false);
    return get;
}

void DesktopDoNotDisturb::readInhibited() {
    const QDBusMessage get = inhibitedQuery();
    // Asked without waiting: a slow server never holds the main thread. A server without the property
    // answers an error, which leaves the mode off.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        setInhibited(reply.isValid() && reply.value().variant().toBool());
    });
}

void DesktopDoNotDisturb::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList& invalidated) {
    if (interface != service)
        return;
    if (changed.contains(inhibited))
        setInhibited(changed.value(inhibited).toBool());
    else if (invalidated.contains(inhibited))
        readInhibited();
}

void DesktopDoNotDisturb::onServerChanged(const QString&, const QString&, const QString& newOwner) {
    if (newOwner.isEmpty())
        setInhibited(false);
    else
        readInhibited();
}

void DesktopDoNotDisturb::setInhibited(bool on) {
    const bool before = isOn();
    m_inhibited = on;
    update(before);
}

void DesktopDoNotDisturb::setGnomeQuiet(bool on) {
    const bool before = isOn();
    m_gnomeQuiet = on;
    update(before);
}

void DesktopDoNotDisturb::update(bool before) {
    if (isOn() != before)
        changed(isOn());
}

} // namespace talvo
