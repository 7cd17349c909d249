#pragma once

// Do-not-disturb as the Linux desktops show it:
// - the "Inhibited" property of org.freedesktop.Notifications (KDE Plasma's notification server), read
//   at construction and whenever a server appears, and followed through PropertiesChanged;
// - on GNOME, the setting org.gnome.desktop.notifications show-banners, off while do-not-disturb is on.
// The mode is on while either says so. Desktops that show neither are never seen as quiet; their users
// call ApplyFocus on Talvo's bus interface instead.
// Main thread only: the bus signals and the setting's changes arrive on its event loop.

#include "platform/DoNotDisturb.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <memory>

namespace talvo {

class DesktopDoNotDisturb : public QObject, public DoNotDisturb {
    Q_OBJECT
public:
    /// Follows the notification server on `bus`, and GNOME's setting when `watchGnome` is true and the
    /// setting is installed.
    explicit DesktopDoNotDisturb(QDBusConnection bus, bool watchGnome, QObject* parent = nullptr);
    ~DesktopDoNotDisturb() override;

    /// Whether the session's desktop is GNOME (XDG_CURRENT_DESKTOP names it).
    static bool isGnomeSession();

    bool isOn() const override { return m_inhibited || m_gnomeQuiet; }

    /// Sets GNOME's setting in this process's settings backend; for tests over the memory backend.
    static bool setGnomeShowBanners(bool show);

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onServerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    static QDBusMessage inhibitedQuery();
    /// Reads the property again after the server changed, telling a change.
    void readInhibited();
    void setInhibited(bool on);
    void setGnomeQuiet(bool on);
    void update(bool before);

    struct Gnome;
    QDBusConnection m_bus;
    std::unique_ptr<Gnome> m_gnome;
    bool m_inhibited = false;
    bool m_gnomeQuiet = false;
};

} // namespace talvo
