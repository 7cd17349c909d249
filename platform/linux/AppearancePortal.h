#pragma once

// The desktop's light or dark preference, as the freedesktop settings portal tells it:
// org.freedesktop.appearance color-scheme (0 no preference, 1 dark, 2 light), read once at start and
// followed through SettingChanged. Without a portal, or with no preference, it has none and the
// application palette decides.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace talvo {

class AppearancePortal : public QObject {
    Q_OBJECT
public:
    /// Asks the portal on `bus` without waiting for it; `changed` tells the answer.
    explicit AppearancePortal(QDBusConnection bus, QObject* parent = nullptr);

    /// True: dark, false: light, none: no preference (or no portal).
    std::optional<bool> prefersDark() const { return m_dark; }

    /// The preference of a color-scheme value; values the portal may add later count as none.
    static std::optional<bool> fromColorScheme(uint value);

signals:
    void changed();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void set(const QVariant& value);

    QDBusConnection m_bus;
    std::optional<bool> m_dark;
};

} // namespace talvo
