/*
 * Holds a separate Wayland connection with its seat and a map of bound globals. The constructor
 * connects, and its roundtrip lets the registry listener call addGlobal() for each global the
 * compositor announces, so seat() and global() can answer as soon as it returns. After that a
 * socket notifier drives readEvents() from the Qt event loop. A null m_display means there is no
 * connection, and the other calls check for it.
 */
#include "platform/linux/WaylandClient.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>

namespace talvo {

namespace {

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        static_cast<WaylandClient*>(data)->addGlobal(registry, name, interface, version);
    },
    [](void*, wl_registry*, uint32_t) {},
};

} // namespace

WaylandClient::WaylandClient(const QByteArray& displayName,
                             std::map<std::string, std::pair<const wl_interface*, uint32_t>> wanted,
                             QObject* parent)
    : QObject(parent), m_wanted(std::move(wanted)) {
    m_display = wl_display_connect(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display)
        return;
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    if (wl_display_roundtrip(m_display) < 0) {
        wl_display_disconnect(m_display);
        m_display = nullptr;
        return;
    }
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandClient::readEvents);
}

WaylandClient::~WaylandClient() {
    if (!m_display)
        return;
    // The notifier goes before the connection closes the socket it watches, and the proxies go
    // before the display they belong to.
    delete m_notifier;
    for (auto& [name, proxy] : m_globals)
        wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
    if (m_seat)
        wl_seat_destroy(m_seat);
    wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

void WaylandClient::addGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::string(interface) == wl_seat_interface.name) {
        // The first seat is the user's: headless and single-seat desktops have one.
        if (!m_seat)
            m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        return;
    }
    const auto it = m_wanted.find(interface);
    // Of several globals with the same interface, the first announced is kept.
    if (it == m_wanted.end() || m_globals.count(interface))
        return;
    // Binding above the offered version is a protocol error, and above ours would bring events we
    // do not know: offered 3 and wanted 1 binds 1.
    const auto [type, highest] = it->second;
    m_globals[interface] = wl_registry_bind(registry, name, type, std::min(version, highest));
}

void* WaylandClient::global(const std::string& interface) const {
    const auto it = m_globals.find(interface);
    return it == m_globals.end() ? nullptr : it->second;
}

bool WaylandClient::roundtrip() {
    return m_display && wl_display_roundtrip(m_display) >= 0;
}

void WaylandClient::flush() {
    if (m_display)
        wl_display_flush(m_display);
}

void WaylandClient::readEvents() {
    // A nonzero result means events are already queued; they must be dispatched before the socket
    // may be read, so reading is skipped this time.
    if (wl_display_prepare_read(m_display) == 0) {
        if (wl_display_read_events(m_display) < 0) {
            // A broken socket stays readable, and the notifier would otherwise fire without end.
            m_notifier->setEnabled(false);
            emit disconnected();
            return;
        }
    }
    if (wl_display_dispatch_pending(m_display) < 0) {
        m_notifier->setEnabled(false);
        emit disconnected();
        return;
    }
    // Sends the requests that the event handlers have just queued.
    wl_display_flush(m_display);
}

} // namespace talvo
