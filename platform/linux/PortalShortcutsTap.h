#pragma once

// The keyboard port over the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts:
// KDE Plasma, GNOME 48 and later, Hyprland), for Wayland sessions. The desktop binds the keys and keeps
// them from the other applications; the program learns only when a shortcut it bound goes down
// (Activated) and up (Deactivated), with the desktop's times. Two shortcuts are bound in one request:
//
// - "dictate", the trigger: down and up become the trigger's press and release
//   (`keycode::boundTrigger`), so hold-to-talk and the double tap for hands-free work as with a key;
// - "ask", suggested as Control with the same key: its press is the trigger's press with Control held,
//   and while "dictate" is held it counts as Control pressed, so the session asks the library.
//
// The desktop tells nothing of other keys: typing while the trigger is held never cancels a session
// as a shortcut, and Escape and Return are never offered to the monitor. Main thread only.

#include "platform/KeyboardAccess.h"
#include "platform/KeyboardTap.h"
#include "platform/linux/PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QVariantMap>

namespace talvo {

class PortalShortcutsTap : public QObject, public KeyboardTap, public KeyboardAccess {
    Q_OBJECT
public:
    static const QString dictateShortcut; // "dictate"
    static const QString askShortcut;     // "ask"

    /// Asks the portal on `bus`, without waiting, whether it offers global shortcuts; binds nothing
    /// before `install`.
    explicit PortalShortcutsTap(QDBusConnection bus, QObject* parent = nullptr);
    /// Closes the portal's session, which unbinds the shortcuts.
    ~PortalShortcutsTap() override;

    /// Keeps `handler` and asks the desktop to bind the shortcuts, once (it may show the user a
    /// dialog); true once they are bound. False meanwhile, without a portal and after a refusal: a
    /// refused request is asked again only by `requestAccess()`, so the dialog never comes back on its
    /// own. After the desktop ended the session (a restarted portal), a later call binds anew.
    bool install(Handler handler) override;
    bool isInstalled() const override { return m_status.state == State::works; }
    void enable() override {}
    /// The desktop keeps the shortcut's key from the applications itself, and Escape and Return are
    /// never seen: nothing to grab.
    void setGrabs(unsigned grabs) override { (void)grabs; }
    /// The key suggested at the next bind ("Menu" for fn, "Alt_R", "Super_R"; the user may choose
    /// another in the desktop's dialog). A binding already made stays.
    void suggestTrigger(int keyCode) override { m_suggestedKey = keyCode; }

    Status status() const override { return m_status; }
    /// The dictation shortcut's key as the desktop describes it (its trigger_description).
    QString boundTrigger() const override { return m_boundTrigger; }
    /// After a refusal, or before `install`: asks the desktop again (in a new session, since a session
    /// binds only once). Does nothing while a request is open or once bound.
    void requestAccess() override;
    void watch(QObject* context, std::function<void()> changed) override;

    /// Whether a desktop portal on `bus` offers global shortcuts, waiting at most `timeoutMs` for it
    /// (a portal started on demand takes a moment). Binds nothing.
    static bool offered(const QDBusConnection& bus, int timeoutMs = 5000);

    /// The trigger suggested for the key of virtual code `keyCode`, in the form the desktop portal's
    /// shortcuts take (xkb key names).
    static QString preferredTrigger(int keyCode);

signals:
    void accessChanged();

private slots:
    void onResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                       const QVariantMap& options);
    void onShortcutsChanged(const QDBusObjectPath& session, const QList<talvo::PortalShortcut>& shortcuts);
    void onSessionClosed(const QVariantMap& details);

private:
    enum class Step { none, createSession, bind, list };

    void checkPortal();
    /// Connects `slot` to the portal's shortcuts signal `member`.
    void subscribe(const QString& member, const char* slot);
    void createSession();
    void bind();
    void listShortcuts();
    /// Calls `method` with a request handle of its own; the answer comes to onResponse.
    void request(Step step, const QString& method, QVariantList arguments, QVariantMap options);
    void followRequest(const QString& path);
    void endRequest();
    /// Takes the dictation shortcut's description from a list of shortcuts; false when it is not
    /// among them.
    bool takeShortcuts(const QList<PortalShortcut>& shortcuts);
    /// Ends the session with the portal, which unbinds its shortcuts.
    void closeSession();
    void forgetSession();
    void releaseAll();
    void refuse(const QString& reason);
    void setStatus(State state, const QString& reason = {});
    void setBoundTrigger(const QString& trigger);
    void deliver(int keyCode, quint64 flags, KeyTime at);

    QDBusConnection m_bus;
    Handler m_handler;
    int m_suggestedKey = keycode::fn;
    bool m_wantBinding = false; // install() was called: bind as soon as the portal allows
    bool m_checking = false;    // asking whether the portal has global shortcuts
    QString m_refusal;          // why the last request was refused; kept until requestAccess()
    Step m_step = Step::none;
    QString m_requestPath;
    QString m_session;
    QSet<QString> m_active; // the shortcuts down now
    QString m_boundTrigger;
    Status m_status;
};

} // namespace talvo
