/*
 * Types the paste shortcut through a remote desktop session granted by the desktop portal. The
 * constructor finds out whether a keyboard is offered; request() then starts a chain in which each
 * Response signal triggers the next call: CreateSession, SelectDevices, Start. m_step records
 * which answer is awaited, while m_state decides whether a request or a paste is accepted. Only
 * one request is listened to at a time, through m_requestPath. When the session closes, the state
 * returns to idle and a new request can be made.
 */
#include "platform/linux/PortalRemoteDesktop.h"

#include "platform/linux/DesktopPortal.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>

#include <X11/keysym.h>

namespace talvo {

namespace {

const QString interface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
// A bit in the portal's device mask, used to test what is offered, to select the device and to
// check what was granted.
constexpr uint keyboardDevice = 1;
// Kept until the user revokes it, where the portal can keep consent at all.
constexpr uint persistUntilRevoked = 2;

} // namespace

PortalRemoteDesktop::PortalRemoteDesktop(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(bus) {
    // Both properties are read with blocking calls of up to five seconds each, so the state is
    // settled when the constructor returns.
    QDBusMessage get = QDBusMessage::createMethodCall(portal::service, portal::path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    // The portal starts on demand; a missing one answers at once with an error.
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    // Get wraps the value in a D-Bus variant, hence the two steps of unwrapping. A value that is
    // no number becomes 0 and ends the setup like a missing portal.
    m_version = reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
    if (m_version == 0)
        return;
    QDBusMessage types = QDBusMessage::createMethodCall(portal::service, portal::path,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
    types << interface << QStringLiteral("AvailableDeviceTypes");
    const QDBusMessage typesReply = m_bus.call(types, QDBus::Block, 5000);
    const uint available = typesReply.arguments().isEmpty()
                               ? 0
                               : typesReply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
    // A mask of 3 contains the keyboard bit and gives idle; a mask of 2 does not and gives
    // unavailable, as does a reply without a usable value.
    m_state = (available & keyboardDevice) ? State::idle : State::unavailable;
}

void PortalRemoteDesktop::setMemory(Memory memory) {
    // Stored before request(), because onResponse() reads these callbacks. Consent given earlier
    // starts the session straight away.
    m_memory = std::move(memory);
    if (m_state == State::idle && m_memory.allowedBefore && m_memory.allowedBefore())
        request();
}

void PortalRemoteDesktop::setState(State state) {
    if (m_state == state)
        return;
    // Assigned before the signal, so that a slot calling status() sees the new state.
    m_state = state;
    emit stateChanged();
}

InputBackendStatus PortalRemoteDesktop::status() const {
    switch (m_state) {
    case State::started:
        return {true, {}, {}};
    case State::unavailable:
        return {false, QStringLiteral("The desktop offers no remote keyboard for Talvo to type with."), {}};
    case State::asking:
        return {false, QStringLiteral("The desktop is asking whether Talvo may type for you."),
                QStringLiteral("Allow Talvo's request in the desktop's dialog.")};
    // Both states share the text below because request() accepts exactly these two.
    case State::idle:
    case State::refused:
        break;
    }
    return {false, QStringLiteral("Talvo may not type into other apps yet."),
            QStringLiteral("Press Allow, then allow Talvo's request in the desktop's dialog.")};
}

bool PortalRemoteDesktop::request() {
    // Refusing while asking keeps a second chain from overwriting m_step and m_requestPath of the
    // first.
    if (m_state != State::idle && m_state != State::refused)
        return false;
    setState(State::asking);
    // This token names the session; call() draws another for the request. With the counter at 4,
    // the session gets talvo5 and the request talvo6.
    QVariantMap options{
        {QStringLiteral("session_handle_token"), QStringLiteral("talvo%1").arg(++m_tokenCounter)}};
    call(Step::createSession, QStringLiteral("CreateSession"), {}, options);
    return true;
}

void PortalRemoteDesktop::call(Step step, const QString& method, QVariantList arguments,
                               QVariantMap options) {
    // The answer comes as a Response signal on a request object whose path follows from our name and a
    // token of ours; we listen there before asking, so no answer can come first.
    const QString token = QStringLiteral("talvo%1").arg(++m_tokenCounter);
    // Stops listening to the previous request, so a late answer to it cannot be taken for the
    // current step.
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(portal::service, m_requestPath, portal::requestInterface, QStringLiteral("Response"),
                         this, SLOT(onResponse(uint, QVariantMap)));
    m_requestPath = portal::requestPath(m_bus, token);
    m_bus.connect(portal::service, m_requestPath, portal::requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
    m_step = step;
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = QDBusMessage::createMethodCall(portal::service, portal::path, interface, method);
    // The options map goes last, after the arguments specific to the method.
    arguments.append(options);
    message.setArguments(arguments);
    // Waits up to ten seconds for the portal to accept the call, not for the user's decision,
    // which comes with the Response signal. After an error the chain ends as refused.
    QDBusMessage reply = m_bus.call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_step = Step::none;
        setState(State::refused);
    }
}

void PortalRemoteDesktop::onResponse(uint response, const QVariantMap& results) {
    const Step step = m_step;
    // Cleared before the answer is handled, because call() below sets the next step and clearing
    // later would wipe it.
    m_step = Step::none;
    // 1: the user said no; 2: the desktop ended the request some other way.
    if (response != 0) {
        // Only a failed Start changes the remembered consent; a failure in the earlier steps
        // leaves it alone.
        if (m_memory.setAllowed && step == Step::start)
            m_memory.setAllowed(false);
        setState(State::refused);
        return;
    }
    // Builds the argument when called, since m_sessionPath is set only in the first case below.
    // The portal expects an object path here, which is a different D-Bus type from a string.
    const auto session = [this] { return QVariant::fromValue(QDBusObjectPath(m_sessionPath)); };
    switch (step) {
    case Step::createSession: {
        m_sessionPath = portal::sessionHandle(results);
        m_bus.connect(portal::service, m_sessionPath, portal::sessionInterface, QStringLiteral("Closed"),
                      this, SLOT(onSessionClosed()));
        QVariantMap options{{QStringLiteral("types"), keyboardDevice}};
        // Lasting consent exists from version 2 of the interface; with version 1 neither option is
        // sent.
        if (m_version >= 2) {
            options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
            const QString token = m_memory.restoreToken ? m_memory.restoreToken() : QString();
            if (!token.isEmpty())
                options.insert(QStringLiteral("restore_token"), token);
        }
        call(Step::selectDevices, QStringLiteral("SelectDevices"), {session()}, options);
        return;
    }
    case Step::selectDevices:
        call(Step::start, QStringLiteral("Start"), {session(), QString()}, {});
        return;
    case Step::start: {
        // A successful answer may still grant no keyboard, so the granted devices decide between
        // started and refused.
        const bool keyboard = results.value(QStringLiteral("devices")).toUInt() & keyboardDevice;
        // A restored session can come with a new token, so the stored one is replaced whenever the
        // answer has one.
        if (m_memory.setRestoreToken && results.contains(QStringLiteral("restore_token")))
            m_memory.setRestoreToken(results.value(QStringLiteral("restore_token")).toString());
        if (m_memory.setAllowed)
            m_memory.setAllowed(keyboard);
        // GNOME adds the remote keyboard to the seat only with its first key press, and the window in
        // front gets the keyboard only then: the presses of a first paste would come before it and be
        // lost. A tap of Shift makes it now and types nothing.
        if (keyboard) {
            // Sent while the state is still asking, so this tap is on the bus before a listener to
            // stateChanged can start a paste.
            keysym(XK_Shift_L, true);
            keysym(XK_Shift_L, false);
        }
        setState(keyboard ? State::started : State::refused);
        return;
    }
    case Step::none:
        return;
    }
}

void PortalRemoteDesktop::onSessionClosed() {
    // The old handle is useless once the session is closed. The remembered consent and restore
    // token are left as they are, so the next request can use them.
    m_sessionPath.clear();
    setState(State::idle);
}

// Does not check the state itself; callers must have a session. The casts give the signed keysym
// and unsigned key state that the method's signature requires.
void PortalRemoteDesktop::keysym(quint32 sym, bool down) {
    QDBusMessage message = QDBusMessage::createMethodCall(portal::service, portal::path, interface,
                                                          QStringLiteral("NotifyKeyboardKeysym"));
    message << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << QVariantMap() << int(sym)
            << uint(down ? 1 : 0);
    // In order on the bus; nothing waits for the answers.
    m_bus.send(message);
}

void PortalRemoteDesktop::postPaste(bool terminal) {
    if (m_state != State::started)
        return;
    keysym(XK_Control_L, true);
    if (terminal)
        keysym(XK_Shift_L, true);
    // The pause lets the modifiers take effect before V is pressed. With this as context, the
    // timer does not fire after the object is destroyed.
    QTimer::singleShot(modifierSettle, this, [this, terminal] {
        if (m_state != State::started)
            return; // the session went, and the keys held in it with it
        keysym(XK_v, true);
        keysym(XK_v, false);
        // A second pause keeps the modifiers down until V has been handled.
        QTimer::singleShot(modifierSettle, this, [this, terminal] {
            // Checked again because the session may have closed during the pause.
            if (m_state != State::started)
                return;
            // Released in the reverse order of pressing, and Shift only if it was pressed above.
            if (terminal)
                keysym(XK_Shift_L, false);
            keysym(XK_Control_L, false);
        });
    });
}

} // namespace talvo
