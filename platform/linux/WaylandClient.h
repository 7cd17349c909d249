#pragma once

// A connection of our own to the Wayland compositor, for the protocols Qt does not speak: it finds the
// seat and the globals asked for, and reads the compositor's events on the main thread's event loop.
// The program's windows may use XWayland meanwhile; this connection is independent of them.

#include <QByteArray>
#include <QObject>

#include <map>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_interface;
class QSocketNotifier;

namespace talvo {

class WaylandClient : public QObject {
    Q_OBJECT
public:
    /// Connects to `displayName` (empty: $WAYLAND_DISPLAY) and binds the seat and each global of
    /// `wanted` (interface → highest version we speak) the compositor offers. Check isConnected().
    WaylandClient(const QByteArray& displayName,
                  std::map<std::string, std::pair<const wl_interface*, uint32_t>> wanted,
                  QObject* parent = nullptr);
    ~WaylandClient() override;

    bool isConnected() const { return m_display != nullptr; }
    wl_display* display() const { return m_display; }
    wl_seat* seat() const { return m_seat; }
    /// The bound proxy of global `interface`, or null when the compositor does not offer it.
    void* global(const std::string& interface) const;
    /// Sends what is queued and waits until the compositor has answered everything before it.
    bool roundtrip();
    void flush();

    /// For the registry's listener.
    void addGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

signals:
    /// The compositor went away; every proxy is dead.
    void disconnected();

private:
    void readEvents();

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    std::map<std::string, std::pair<const wl_interface*, uint32_t>> m_wanted;
    std::map<std::string, void*> m_globals;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace talvo
