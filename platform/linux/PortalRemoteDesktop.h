#pragma once

// The paste shortcut typed through the desktop portal's remote keyboard (GNOME, KDE Plasma). The
// desktop asks the user once per session it makes; the session is kept while the program runs. Where
// the portal can remember the consent (version 2 and later), its restore token is kept in the
// settings and the next start asks nothing. Main thread only.

#include "platform/linux/PasteKeys.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

namespace talvo {

class PortalRemoteDesktop : public QObject, public PasteKeys {
    Q_OBJECT
public:
    /// What the settings keep of an earlier consent.
    struct Memory {
        std::function<bool()> allowedBefore;
        std::function<QString()> restoreToken;
        std::function<void(const QString&)> setRestoreToken;
        std::function<void(bool)> setAllowed;
    };
    enum class State { unavailable, idle, asking, refused, started };

    /// Looks for the portal on `bus`; once `memory` says the user allowed it before, asks again at once.
    explicit PortalRemoteDesktop(QDBusConnection bus, QObject* parent = nullptr);

    /// Gives the consent's memory (the settings exist after the ports); starts a session when the
    /// user allowed one before.
    void setMemory(Memory memory);

    /// Time the desktop is given between a modifier's change and the next key: GNOME passes a modifier's
    /// new state to the focused application apart from the keys, and on a busy desktop a V sent at once
    /// reaches the application before the Control does, which types a "v" in place of the paste.
    static constexpr std::chrono::milliseconds modifierSettle{30};

    State state() const { return m_state; }
    InputBackendStatus status() const override;
    void postPaste(bool terminal) override;
    bool request() override;

signals:
    void stateChanged();

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onSessionClosed();

private:
    enum class Step { none, createSession, selectDevices, start };
    void call(Step step, const QString& method, QVariantList arguments, QVariantMap options);
    void setState(State state);
    void keysym(quint32 sym, bool down);

    QDBusConnection m_bus;
    Memory m_memory;
    State m_state = State::unavailable;
    Step m_step = Step::none;
    uint m_version = 0;
    QString m_requestPath;
    QString m_sessionPath;
    int m_tokenCounter = 0;
};

} // namespace talvo
