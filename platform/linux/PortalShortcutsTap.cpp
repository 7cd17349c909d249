/*
 * Turns the desktop portal's shortcut signals into key events for the installed handler, and runs
 * the asynchronous requests that get the shortcuts bound. A version query comes first, then a
 * session, then the binding and, if the answer names no key, a listing; onResponse() leads from
 * one request to the next. One request is open at a time, known by m_step and m_requestPath, and
 * signals count only when they carry the path in m_session. State changes go through setStatus(),
 * which tells watchers, who read the new state back. When a session is lost, forgetSession() also
 * lets go of a shortcut still held.
 */
#include "platform/linux/PortalShortcutsTap.h"

#include "platform/linux/DBusTypes.h"
#include "platform/linux/DesktopPortal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QRandomGenerator>

namespace talvo {

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

const QString fixAllow = QStringLiteral("Allow Talvo's request for the dictation shortcut.");

// Tokens end the request and session paths; a random part keeps them apart from other users of the
// same connection.
QString newToken() {
    // Pads the number to eight hexadecimal digits, so 255 gives "talvo000000ff". Letters and
    // digits are all an element of a D-Bus object path may hold besides the underscore.
    return QStringLiteral("talvo%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QList<PortalShortcut> shortcutsOf(const QVariant& value) {
    // A nested list inside a map of variants arrives from QtDBus still packed as a QDBusArgument
    // and has to be unpacked here. A value that already has the list type is taken as it is, and a
    // missing one gives an empty list.
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
    return value.value<QList<PortalShortcut>>();
}

// Answered by a portal that has global shortcuts; an error from any other.
QDBusMessage versionQuery() {
    QDBusMessage get = QDBusMessage::createMethodCall(portal::service, portal::path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({shortcutsInterface, QStringLiteral("version")});
    return get;
}

// A call the portal does not know means it has no global shortcuts at all.
bool meansNoPortal(const QDBusError& error) {
    // Decides between two outcomes in request(): these errors lead to portalMissing, which a
    // portal registering later can lift, while any other is remembered as a refusal that waits for
    // requestAccess().
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownProperty:
    case QDBusError::InvalidArgs: // how some portals answer a property of an interface they lack
        return true;
    default:
        return false;
    }
}

} // namespace

const QString PortalShortcutsTap::dictateShortcut = QStringLiteral("dictate");
const QString PortalShortcutsTap::askShortcut = QStringLiteral("ask");

QString PortalShortcutsTap::preferredTrigger(int keyCode) {
    switch (keyCode) {
    case keycode::rightOption:
        return QStringLiteral("Alt_R");
    case keycode::rightCommand:
        return QStringLiteral("Super_R");
    // Takes every code but the two above, among them keycode::fn, which m_suggestedKey starts
    // with.
    default:
        return QStringLiteral("Menu");
    }
}

PortalShortcutsTap::PortalShortcutsTap(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // The types have to be known before the subscriptions below: QtDBus works out a slot's D-Bus
    // signature from its registered parameter types, and onShortcutsChanged takes a list of
    // PortalShortcut.
    registerDBusTypes();
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    if (!m_bus.isConnected()) {
        setStatus(State::portalMissing,
                  QStringLiteral("There is no session bus to reach the desktop portal."));
        return;
    }
    // Heard only from the process that owns the portal's name, now or once the bus starts it (the
    // connection follows the name's owner): no other program can press the shortcut.
    subscribe(QStringLiteral("Activated"),
              SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    subscribe(QStringLiteral("Deactivated"),
              SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    subscribe(QStringLiteral("ShortcutsChanged"),
              SLOT(onShortcutsChanged(QDBusObjectPath, QList<talvo::PortalShortcut>)));
    auto* running = new QDBusServiceWatcher(
        portal::service, m_bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    // A portal that stopped unbinds everything; once one runs again it is asked anew.
    connect(running, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // With the step cleared, a late reply to the call that was under way is ignored.
        // m_wantBinding and m_refusal are kept, so the check made after a restart either binds
        // again or shows the old refusal.
        endRequest();
        forgetSession(); // it went with the portal
        setStatus(State::portalMissing, QStringLiteral("The desktop portal stopped."));
    });
    connect(running, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // The first check can itself make the bus start the portal, and this signal then comes
        // while that check is waiting. The test on the state keeps a second query from being sent.
        if (m_status.state == State::portalMissing)
            checkPortal();
    });
    checkPortal();
}

PortalShortcutsTap::~PortalShortcutsTap() {
    m_handler = nullptr; // whoever installed it may be gone already: a shortcut held now goes unreported
    closeSession();
}

void PortalShortcutsTap::watch(QObject* context, std::function<void()> changed) {
    // With `context` as the receiver, Qt drops the connection when that object is destroyed, so
    // `changed` is not called after it.
    connect(this, &PortalShortcutsTap::accessChanged, context, std::move(changed));
}

bool PortalShortcutsTap::install(Handler handler) {
    // A later call replaces the handler even when the shortcuts are bound, without a new request.
    m_handler = std::move(handler);
    if (isInstalled())
        return true;
    // When the portal check is still under way, this flag is all that install() leaves behind: the
    // check's answer finds it set and creates the session. A refused state starts nothing here.
    m_wantBinding = true;
    if (m_status.state == State::notRequested && m_step == Step::none)
        createSession();
    return false;
}

void PortalShortcutsTap::requestAccess() {
    if (isInstalled() || m_step != Step::none)
        return;
    // Must be cleared before the check is answered, because checkPortal() prefers a remembered
    // refusal to a wanted binding and would show it again without asking the user.
    m_refusal.clear();
    m_wantBinding = true;
    closeSession();
    if (m_checking)
        return; // the check under way binds when it is answered
    checkPortal();
}

bool PortalShortcutsTap::offered(const QDBusConnection& bus, int timeoutMs) {
    if (!bus.isConnected())
        return false;
    // Blocks the calling thread. Any proper reply counts, whatever version it holds; an error or a
    // timeout gives false.
    return bus.call(versionQuery(), QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

void PortalShortcutsTap::checkPortal() {
    // Stays set until the answer is in, so that requestAccess() does not send a second query
    // beside this one.
    m_checking = true;
    setStatus(State::waiting, QStringLiteral("Asking the desktop whether it offers global shortcuts."));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(versionQuery()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_checking = false;
        const QDBusMessage reply = call->reply();
        // Unlike in request(), the kind of error makes no difference here: a timeout also counts
        // as a missing portal.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            setStatus(State::portalMissing, QStringLiteral("The desktop offers no global shortcuts."));
            return;
        }
        // The refusal is looked at before m_wantBinding. After the user says no and the portal
        // restarts, install() has still left the flag set, and the other order would bring the
        // dialog back unasked.
        if (!m_refusal.isEmpty())
            setStatus(State::refused, m_refusal);
        else if (m_wantBinding)
            createSession();
        else
            setStatus(State::notRequested);
    });
}

void PortalShortcutsTap::subscribe(const QString& member, const char* slot) {
    if (!m_bus.connect(portal::service, portal::path, shortcutsInterface, member, this, slot))
        qWarning("PortalShortcutsTap: cannot follow the portal's %s signal", qPrintable(member));
}

void PortalShortcutsTap::createSession() {
    setStatus(State::waiting, QStringLiteral("Waiting for the desktop to allow the dictation shortcut."));
    // Two tokens go out with this call: this one ends the session's path, and the one request()
    // adds as handle_token ends the path of the request.
    request(Step::createSession, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), newToken()}});
}

void PortalShortcutsTap::bind() {
    // For keycode::rightOption the suggestions are "Alt_R" for dictation and "CTRL+Alt_R" for
    // asking the library.
    const QString key = preferredTrigger(m_suggestedKey);
    const QList<PortalShortcut> shortcuts{
        {dictateShortcut,
         {{QStringLiteral("description"), QStringLiteral("Dictate: hold to talk, tap twice for hands-free")},
          {QStringLiteral("preferred_trigger"), key}}},
        {askShortcut,
         {{QStringLiteral("description"), QStringLiteral("Ask your library: hold to talk")},
          {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+") + key}}},
    };
    // The session is wrapped as a QDBusObjectPath because a plain string has another D-Bus type
    // and would not match the method's signature.
    request(Step::bind, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {});
}

void PortalShortcutsTap::listShortcuts() {
    request(Step::list, QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_session))},
            {});
}

void PortalShortcutsTap::request(Step step, const QString& method, QVariantList arguments,
                                 QVariantMap options) {
    // Choosing the token here makes the request's path predictable, which is what allows listening
    // on it before the call is sent.
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Followed before the call: the answer may come before the call's own reply.
    m_step = step;
    followRequest(portal::requestPath(m_bus, token));

    QDBusMessage call =
        QDBusMessage::createMethodCall(portal::service, portal::path, shortcutsInterface, method);
    // The options go last, after whatever arguments the caller gave; CreateSession has no others.
    arguments << options;
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, step](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                if (m_step != step)
                    return; // answered already, or given up
                const QDBusMessage reply = pending->reply();
                if (reply.type() != QDBusMessage::ReplyMessage) {
                    endRequest();
                    if (step == Step::list)
                        return; // the binding stands; only its description is unknown
                    // Does nothing when CreateSession itself failed, since m_session is still
                    // empty; after a failed bind it gives the unused session back.
                    closeSession();
                    if (meansNoPortal(QDBusError(reply)))
                        setStatus(State::portalMissing,
                                  QStringLiteral("The desktop offers no global shortcuts."));
                    else
                        refuse(QStringLiteral("The desktop refused the dictation shortcut."));
                    return;
                }
                // Portals before version 0.9 chose the request's path themselves.
                const QString path = reply.arguments().isEmpty()
                                         ? QString()
                                         : reply.arguments().constFirst().value<QDBusObjectPath>().path();
                if (!path.isEmpty() && path != m_requestPath)
                    followRequest(path);
            });
}

void PortalShortcutsTap::followRequest(const QString& path) {
    // Drops the path followed so far, so that one path at most is heard. This matters when the
    // reply names a path other than the predicted one.
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(portal::service, m_requestPath, portal::requestInterface, QStringLiteral("Response"),
                         this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    m_requestPath = path;
    m_bus.connect(portal::service, m_requestPath, portal::requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
}

void PortalShortcutsTap::endRequest() {
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(portal::service, m_requestPath, portal::requestInterface, QStringLiteral("Response"),
                         this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    // An empty path matches no message, so a Response that was already queued is dropped by the
    // first test in onResponse().
    m_requestPath.clear();
    m_step = Step::none;
}

void PortalShortcutsTap::onResponse(uint response, const QVariantMap& results, const QDBusMessage& message) {
    if (message.path() != m_requestPath)
        return;
    // Kept aside because endRequest() resets it. The request has to be closed before the answer is
    // handled, as bind() and listShortcuts() below open the next one in the same fields.
    const Step step = m_step;
    endRequest();
    if (step == Step::list) {
        // A failed listing changes nothing: the shortcuts are bound by then and the status stays
        // at works.
        if (response == 0)
            takeShortcuts(shortcutsOf(results.value(QStringLiteral("shortcuts"))));
        return;
    }
    if (response != 0) {
        // 1: the user said no; 2: the desktop ended the request some other way.
        closeSession();
        refuse(response == 1 ? QStringLiteral("The dictation shortcut was not allowed.")
                             : QStringLiteral("The desktop refused the dictation shortcut."));
        return;
    }
    if (step == Step::createSession) {
        m_session = portal::sessionHandle(results);
        if (m_session.isEmpty()) {
            refuse(QStringLiteral("The desktop refused the dictation shortcut."));
            return;
        }
        // Followed before binding, so that a session the desktop ends while its dialog is open is
        // noticed.
        m_bus.connect(portal::service, m_session, portal::sessionInterface, QStringLiteral("Closed"), this,
                      SLOT(onSessionClosed(QVariantMap)));
        bind();
        return;
    }
    // The dictation shortcut decides: an answer holding only "ask" is treated as a refusal, while
    // one holding only "dictate" is accepted.
    if (!takeShortcuts(shortcutsOf(results.value(QStringLiteral("shortcuts"))))) {
        closeSession();
        refuse(QStringLiteral("The dictation shortcut was given no key."));
        return;
    }
    // Set before the listing is asked for, so isInstalled() is true without waiting for a
    // description of the key.
    setStatus(State::works);
    if (m_boundTrigger.isEmpty())
        listShortcuts();
}

bool PortalShortcutsTap::takeShortcuts(const QList<PortalShortcut>& shortcuts) {
    for (const PortalShortcut& shortcut : shortcuts) {
        if (shortcut.id == dictateShortcut) {
            // An answer without this property gives an empty string, and onResponse() takes that
            // as the sign to ask for the list.
            setBoundTrigger(shortcut.properties.value(QStringLiteral("trigger_description")).toString());
            return true;
        }
    }
    return false;
}

void PortalShortcutsTap::onShortcutsChanged(const QDBusObjectPath& session,
                                            const QList<PortalShortcut>& shortcuts) {
    if (session.path() == m_session)
        takeShortcuts(shortcuts);
}

void PortalShortcutsTap::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                                     const QVariantMap&) {
    // A second Activated for a shortcut already down is dropped, so the handler gets one press per
    // hold.
    if (session.path() != m_session || (id != dictateShortcut && id != askShortcut) || m_active.contains(id))
        return;
    // Has to be read before the insert. With "dictate" down and then "ask", the handler gets the
    // trigger's press and then leftControl with both flags. With "ask" first, the press already
    // carries Control, and "dictate" after it delivers nothing.
    const bool first = m_active.isEmpty();
    m_active.insert(id);
    // The desktop's times are milliseconds from a base of its own, as the keyboard's clock is.
    const KeyTime at = quint32(timestamp);
    if (first)
        deliver(keycode::boundTrigger, keyflag::boundTrigger | (id == askShortcut ? keyflag::control : 0),
                at);
    else if (id == askShortcut)
        deliver(keycode::leftControl, keyflag::boundTrigger | keyflag::control, at); // Control while held
}

void PortalShortcutsTap::onDeactivated(const QDBusObjectPath& session, const QString& id,
                                       qulonglong timestamp, const QVariantMap&) {
    // The test also removes the shortcut, and only for the current session. The release goes out
    // when the last one comes up: with both held, letting go of "ask" delivers nothing, and
    // letting go of "dictate" then ends the hold.
    if (session.path() != m_session || !m_active.remove(id) || !m_active.isEmpty())
        return;
    deliver(keycode::boundTrigger, 0, quint32(timestamp));
}

void PortalShortcutsTap::onSessionClosed(const QVariantMap&) {
    forgetSession();
    endRequest();
    // Comes last because watchers run inside this call and may call install(), which creates a
    // session only when the state is notRequested and no step is open.
    setStatus(State::notRequested, QStringLiteral("The desktop ended the dictation shortcut's session."));
}

void PortalShortcutsTap::closeSession() {
    if (m_session.isEmpty())
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(portal::service, m_session, portal::sessionInterface,
                                                        QStringLiteral("Close"));
    close.setAutoStartService(false); // a portal that is gone took the session with it
    // The reply is not waited for, so the destructor does not hang on a slow portal; the session
    // is forgotten here at once.
    m_bus.call(close, QDBus::NoBlock);
    forgetSession();
}

void PortalShortcutsTap::forgetSession() {
    if (m_session.isEmpty())
        return;
    // The path is needed to unsubscribe, so it is cleared afterwards. It is empty by the time
    // releaseAll() calls the handler, and signals of the old session no longer match.
    m_bus.disconnect(portal::service, m_session, portal::sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QVariantMap)));
    m_session.clear();
    releaseAll();
}

void PortalShortcutsTap::releaseAll() {
    // A shortcut down when its session ends would otherwise stay down: the hold ends now, and the
    // monitor's own clock measures it.
    if (m_active.isEmpty())
        return;
    // Emptied before the handler is called; one release covers both shortcuts if both were down.
    m_active.clear();
    deliver(keycode::boundTrigger, 0, std::nullopt);
}

void PortalShortcutsTap::refuse(const QString& reason) {
    // Stored before the status goes out, since a watcher may answer it with requestAccess(), which
    // clears the reason again.
    m_refusal = reason;
    setStatus(State::refused, reason);
}

void PortalShortcutsTap::deliver(int keyCode, quint64 flags, KeyTime at) {
    // Presses and releases alike are reported as changes of the modifier flags, with flags of 0
    // meaning that nothing is held. Without a handler the event is lost.
    if (m_handler)
        m_handler(KeyEventType::flagsChanged, KeyEvent{keyCode, flags, at});
}

void PortalShortcutsTap::setStatus(State state, const QString& reason) {
    Status status{state, reason, {}, false};
    switch (state) {
    case State::works:
        status.reason.clear();
        break;
    case State::notRequested:
        if (status.reason.isEmpty())
            status.reason = QStringLiteral("Talvo has not asked the desktop for its dictation shortcut yet.");
        // Only this state and refused carry a fix and requestFixes; the others keep the blank
        // values set above.
        status.fix = fixAllow;
        status.requestFixes = true;
        break;
    case State::refused:
        status.fix = fixAllow;
        status.requestFixes = true;
        break;
    case State::waiting:
    case State::portalMissing:
    case State::noPermission:
    case State::noKeyboards:
        break;
    }
    // Compares the whole status, so the same state with a new reason is still announced, while a
    // repeat is not.
    if (status == m_status)
        return;
    // Stored before the signal, because watchers get no argument and read status() themselves.
    m_status = std::move(status);
    emit accessChanged();
}

void PortalShortcutsTap::setBoundTrigger(const QString& trigger) {
    if (trigger == m_boundTrigger)
        return;
    m_boundTrigger = trigger;
    emit accessChanged();
}

} // namespace talvo
