// The global-shortcuts keyboard tap against a desktop portal played by this test on a bus of its own:
// the binding (its request paths, the keys suggested, the key the desktop names), the shortcut's press
// and release with the desktop's times through the real trigger-key monitor and dictation controller,
// portals that refuse, that are missing, that restart or end the session.

#include "dictation/HotkeyMonitor.h"
#include "fakes/ControllerRig.h"
#include "fakes/PhaseText.h"
#include "fakes/PrivateBus.h"
#include "platform/linux/PortalShortcut.h"
#include "platform/linux/PortalShortcutsTap.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace talvo;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_qs;
const QString desktopPath = u"/org/freedesktop/portal/desktop"_qs;

// Exported under each session's path to count the Close calls. refusals() reads the count to see
// whether a session that came to nothing was closed.
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    int closeCalls = 0;
public slots:
    void Close() { ++closeCalls; }
};

/// The portal's GlobalShortcuts interface as the desktop's documentation describes it. Each request
/// answers with the response code set for it; the user "binds" the keys of `triggers`.
class FakeGlobalShortcuts : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakeGlobalShortcuts(QDBusConnection bus) : m_bus(std::move(bus)) {}
    // The sessions have no parent and are owned through this list. Deleting them also takes them
    // off the bus.
    ~FakeGlobalShortcuts() override { qDeleteAll(sessions); }

    uint version() const { return 1; }

    // Response codes as the portal interface defines them: 0 is success, 1 cancelled by the user,
    // 2 ended in some other way.
    uint sessionResponse = 0;
    uint bindResponse = 0;
    /// The keys the user gives each shortcut in the desktop's dialog; a shortcut left out stays unbound.
    QVariantMap triggers{{"dictate", "Menu"}, {"ask", "Ctrl+Menu"}};
    /// Whether the bind's answer names the keys (else only ListShortcuts does).
    bool describeOnBind = true;
    /// Sends each Response inside the call, before its reply.
    bool answerBeforeReply = false;
    /// Chooses request paths of its own, as portals before 0.9 did.
    bool oldPortal = false;

    QStringList calls;
    QStringList badPaths; // requests whose path broke the documented rule
    // What the last BindShortcuts asked for. bound() builds its lists from this, so they are empty
    // before the first bind.
    QList<PortalShortcut> asked;
    QList<FakeSession*> sessions;
    // The latest session's path, which the signals below carry unless a test names another.
    QString sessionPath;

    void press(const QString& id, qulonglong time, const QString& session = {}) {
        m_bus.send(activated(id, time, session));
    }
    // Built but not sent, so a test can send the very same message over another connection and
    // change nothing but the sender.
    QDBusMessage activated(const QString& id, qulonglong time, const QString& session = {}) const {
        return shortcutsSignal(
            u"Activated"_qs, {QVariant::fromValue(QDBusObjectPath(session.isEmpty() ? sessionPath : session)),
                              id, time, QVariantMap{}});
    }
    void release(const QString& id, qulonglong time) {
        signal(u"Deactivated"_qs,
               {QVariant::fromValue(QDBusObjectPath(sessionPath)), id, time, QVariantMap{}});
    }
    // Closed is emitted on the session's own path and interface, not on those of the portal.
    void closeSession() {
        m_bus.send(QDBusMessage::createSignal(sessionPath, u"org.freedesktop.portal.Session"_qs, u"Closed"_qs)
                   << QVariantMap{});
    }
    // Replaces the whole map, so a shortcut missing from it is no longer listed. The signal names
    // the keys even when describeOnBind is off, which lets dictation() use it as a marker.
    void changeTriggers(const QVariantMap& changed) {
        triggers = changed;
        signal(u"ShortcutsChanged"_qs,
               {QVariant::fromValue(QDBusObjectPath(sessionPath)), QVariant::fromValue(bound(true))});
    }

    // The bus finds a slot's types by the names written here: they are written in full.
public slots:
    // Makes and exports a session object even when sessionResponse is a refusal, so that
    // refusals() can read its count of Close calls, 0 in that case.
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        calls << "CreateSession";
        sessionPath = expectedPath(u"session"_qs, options.value(u"session_handle_token"_qs).toString());
        auto* session = new FakeSession;
        sessions << session;
        m_bus.registerObject(sessionPath, session, QDBusConnection::ExportAllSlots);
        return answer(options, sessionResponse, {{u"session_handle"_qs, sessionPath}});
    }

    // Keeps what was asked for and answers with the shortcuts the user gave a key. A session other
    // than the latest is noted in badPaths and the call is still answered, so the mistake shows in
    // the test's own check.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<talvo::PortalShortcut>& shortcuts, const QString&,
                                  const QVariantMap& options) {
        calls << "BindShortcuts";
        if (session.path() != sessionPath)
            badPaths << session.path();
        asked = shortcuts;
        // With describeOnBind off the ids come back without a trigger_description, and the tap has
        // to call ListShortcuts to learn the key.
        return answer(options, bindResponse, {{u"shortcuts"_qs, QVariant::fromValue(bound(describeOnBind))}});
    }

    QDBusObjectPath ListShortcuts(const QDBusObjectPath&, const QVariantMap& options) {
        calls << "ListShortcuts";
        return answer(options, 0, {{u"shortcuts"_qs, QVariant::fromValue(bound(true))}});
    }

private:
    static QDBusMessage shortcutsSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createSignal(desktopPath, u"org.freedesktop.portal.GlobalShortcuts"_qs, name);
        message.setArguments(arguments);
        return message;
    }
    void signal(const QString& name, const QVariantList& arguments) {
        m_bus.send(shortcutsSignal(name, arguments));
    }

    // Builds the documented path from the kind, the caller's unique name and its token: caller
    // :1.7 with token t gives request/1_7/t below the desktop's path. It reads the call being
    // handled, so it has to run inside a slot.
    QString expectedPath(const QString& kind, const QString& token) {
        const QString sender = message().service().mid(1).replace(u'.', u'_');
        if (token.isEmpty())
            badPaths << kind + " without a token";
        return desktopPath + u'/' + kind + u'/' + sender + u'/' + token;
    }

    // Goes through the shortcuts asked for, in their order, and leaves out those without an entry
    // in triggers. If dictate and ask were asked for and triggers holds ask alone, the list has
    // the one entry ask.
    QList<PortalShortcut> bound(bool described) const {
        QList<PortalShortcut> out;
        for (const PortalShortcut& shortcut : asked) {
            if (!triggers.contains(shortcut.id))
                continue;
            QVariantMap properties{{u"description"_qs, shortcut.properties.value(u"description"_qs)}};
            if (described)
                properties.insert(u"trigger_description"_qs, triggers.value(shortcut.id));
            out << PortalShortcut{shortcut.id, properties};
        }
        return out;
    }

    // The common end of the three methods. The returned path becomes the call's reply, while the
    // Response on that path is sent before the reply, again and again, or once after it, depending
    // on the two flags.
    QDBusObjectPath answer(const QVariantMap& options, uint response, const QVariantMap& results) {
        // Worked out even when the next step replaces it, so the token is checked for an old
        // portal too.
        QString path = expectedPath(u"request"_qs, options.value(u"handle_token"_qs).toString());
        // calls already holds the current call, so the paths are numbered from 1: CreateSession
        // gets 1 and BindShortcuts 2.
        if (oldPortal)
            path = desktopPath + u"/request/old/"_qs + QString::number(calls.size());
        QDBusMessage signal =
            QDBusMessage::createSignal(path, u"org.freedesktop.portal.Request"_qs, u"Response"_qs)
            << response << results;
        if (answerBeforeReply) {
            // Leaves while the slot is still running and so goes ahead of the reply. A caller that
            // starts to listen when the reply is in would miss it.
            m_bus.send(signal);
        } else if (oldPortal) {
            // The caller can only listen once it has the reply, and nothing here tells when it does:
            // the answer is repeated until the test is done with it.
            auto* repeat = new QTimer(this);
            // The same answer comes every 20 ms, so the tap has to act on the first one it hears
            // and pass over the rest, or the exact list of calls in the test would grow.
            connect(repeat, &QTimer::timeout, this, [this, signal] { m_bus.send(signal); });
            repeat->start(20);
        } else {
            // Fires once the slot has returned and its reply is out. With this as context, the
            // timer is dropped if the portal is deleted first.
            QTimer::singleShot(0, this, [this, signal] { m_bus.send(signal); });
        }
        return QDBusObjectPath(path);
    }

    QDBusConnection m_bus;
};

/// A desktop portal with other interfaces, but no global shortcuts.
class FakeOtherPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public slots:
    // The value is of no account. The object gives the portal's name and path an owner that lacks
    // the GlobalShortcuts interface.
    QDBusVariant Read(const QString&, const QString&) { return QDBusVariant(0u); }
};

// The portal on a connection of its own, as the desktop's process would be.
struct Portal {
    explicit Portal(const PrivateBus& bus)
        : connection(QDBusConnection::connectToBus(bus.address(), u"portal"_qs)), shortcuts(connection) {}
    // Gives the name up first, so the bus reports that its owner is gone. The disconnect then
    // frees the connection name, without which the next Portal would get this old connection back.
    ~Portal() {
        connection.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(u"portal"_qs);
    }
    bool start() {
        // Exports the object before taking the name, since the tap may ask as soon as the name has
        // an owner.
        return connection.registerObject(desktopPath, &shortcuts,
                                         QDBusConnection::ExportAllSlots |
                                             QDBusConnection::ExportAllProperties) &&
               connection.registerService(portalService);
    }

    // Declared before shortcuts, which is constructed from it.
    QDBusConnection connection;
    FakeGlobalShortcuts shortcuts;
};

using State = KeyboardAccess::State;

} // namespace

// QTest columns and QFETCH need both enums known to the meta-type system.
Q_DECLARE_METATYPE(TriggerKey)
Q_DECLARE_METATYPE(talvo::KeyboardAccess::State)

class TestPortalShortcuts : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;

private slots:
    // Until the list type is registered with QtDBus, it cannot be sent or received as an argument.
    void initTestCase() { qDBusRegisterMetaType<QList<PortalShortcut>>(); }

    // Runs before each data row, so names and signals left over from one row cannot reach the
    // next.
    void init() {
        m_bus = std::make_unique<PrivateBus>(PrivateBus::Activation::none);
        QVERIFY(m_bus->isUp());
    }
    // Runs when the test's locals are gone, so the tap and the portal are destroyed while their
    // bus is still there.
    void cleanup() { m_bus.reset(); }

    // The trigger setting decides the keys suggested; the desktop's answer names the key bound.
    void bindsTheShortcutsOnce_data() {
        QTest::addColumn<TriggerKey>("trigger");
        QTest::addColumn<QString>("dictateKey");
        QTest::addColumn<QString>("askKey");
        QTest::addColumn<bool>("answerBeforeReply");
        QTest::addColumn<bool>("describeOnBind");
        QTest::addColumn<bool>("oldPortal");
        // The suggested keys are written in the portal's notation, modifiers in capitals before
        // the key's name. The Ask shortcut is the dictation key with CTRL added, and the fn
        // setting suggests Menu.
        QTest::newRow("Menu for fn") << TriggerKey::fn << "Menu"
                                     << "CTRL+Menu" << false << true << false;
        QTest::newRow("right Alt") << TriggerKey::rightOption << "Alt_R"
                                   << "CTRL+Alt_R" << false << true << false;
        QTest::newRow("right Super") << TriggerKey::rightCommand << "Super_R"
                                     << "CTRL+Super_R" << false << true << false;
        QTest::newRow("answers sent before the calls' replies") << TriggerKey::fn << "Menu"
                                                                << "CTRL+Menu" << true << true << false;
        QTest::newRow("a binding answered without the key's name asks for the list")
            << TriggerKey::fn << "Menu"
            << "CTRL+Menu" << false << false << false;
        QTest::newRow("a portal that chooses its own request paths") << TriggerKey::fn << "Menu"
                                                                     << "CTRL+Menu" << false << true << true;
    }

    void bindsTheShortcutsOnce() {
        QFETCH(TriggerKey, trigger);
        QFETCH(QString, dictateKey);
        QFETCH(QString, askKey);
        QFETCH(bool, answerBeforeReply);
        QFETCH(bool, describeOnBind);
        QFETCH(bool, oldPortal);
        Portal portal(*m_bus);
        portal.shortcuts.answerBeforeReply = answerBeforeReply;
        portal.shortcuts.describeOnBind = describeOnBind;
        portal.shortcuts.oldPortal = oldPortal;
        QVERIFY(portal.start());

        PortalShortcutsTap tap(m_bus->connection());
        // Whether the portal is there is found out in the background: the tap is waiting when its
        // constructor returns and reaches notRequested once the portal has answered.
        QCOMPARE(tap.status().state, State::waiting);
        QTRY_COMPARE(tap.status().state, State::notRequested);
        QVERIFY(tap.status().requestFixes);
        QVERIFY(portal.shortcuts.calls.isEmpty()); // nothing is bound before the monitor asks

        QObject context;
        int changes = 0;
        tap.watch(&context, [&changes] { ++changes; });
        HotkeyMonitor monitor(&tap, [trigger] { return trigger; });
        // The first install() starts the binding and returns false, because the portal's answer is
        // still to come. The same call succeeds below once the state is works.
        QVERIFY(!monitor.install());
        QTRY_COMPARE(tap.status().state, State::works);
        // Menu in each row, since the bound key is the one the portal names: the right Alt row
        // suggests Alt_R and still reads Menu here.
        QTRY_COMPARE(tap.boundTrigger(), u"Menu"_qs);
        // A lower bound, which leaves open how many steps on the way are reported.
        QVERIFY(changes >= 2);
        QVERIFY(monitor.install());
        QVERIFY(monitor.isInstalled());
        QVERIFY(tap.status().reason.isEmpty() && tap.status().fix.isEmpty());

        // Empty when each request carried a token and the bind named the current session.
        QCOMPARE(portal.shortcuts.badPaths, QStringList{});
        QStringList calls{"CreateSession", "BindShortcuts"};
        if (!describeOnBind)
            calls << "ListShortcuts";
        // The list is exact, so it also shows that the second install() and an old portal's
        // repeated answers led to no further request.
        QCOMPARE(portal.shortcuts.calls, calls);
        QCOMPARE(portal.shortcuts.asked.size(), 2);
        QCOMPARE(portal.shortcuts.asked[0].id, PortalShortcutsTap::dictateShortcut);
        QCOMPARE(portal.shortcuts.asked[0].properties.value("preferred_trigger"), dictateKey);
        // The wording is left open; the desktop just must have some text to show the user.
        QVERIFY(!portal.shortcuts.asked[0].properties.value("description").toString().isEmpty());
        QCOMPARE(portal.shortcuts.asked[1].id, PortalShortcutsTap::askShortcut);
        QCOMPARE(portal.shortcuts.asked[1].properties.value("preferred_trigger"), askKey);
    }

    // What the user gets from the desktop's Activated and Deactivated: the steps name the shortcut,
    // its change and the desktop's time ("+dictate@1000", "-dictate@1800"); "wait N" moves the
    // program's own clock, "closed" is the desktop ending the session, "other+dictate@N" an Activated
    // of another session, "stranger+dictate@N" one of this session sent by another program than the
    // portal.
    void dictation_data() {
        QTest::addColumn<bool>("doubleTap");
        QTest::addColumn<QStringList>("steps");
        // What the session logged: begin when it starts, end when the dictation goes on to
        // processing, abort when it is dropped.
        QTest::addColumn<QStringList>("session");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("askMode");

        // Down for 800 ms, which counts as a hold, so the release ends the dictation and
        // processing follows.
        QTest::newRow("hold to talk") << false << QStringList{"+dictate@1000", "-dictate@1800"}
                                      << QStringList{"begin", "end"} << "processing" << false;
        // Down for 100 ms, a tap. With double tap off no second one is waited for, so the release
        // drops the session at once.
        QTest::newRow("a short tap with double tap off cancels")
            << false << QStringList{"+dictate@1000", "-dictate@1100"} << QStringList{"begin", "abort"}
            << "idle" << false;
        // Two taps of 100 ms with 150 ms between them (1100 to 1250). The first tap's session
        // carries on, so there is one begin and no end.
        QTest::newRow("a double tap turns the dictation hands-free")
            << true << QStringList{"+dictate@1000", "-dictate@1100", "+dictate@1250", "-dictate@1350"}
            << QStringList{"begin"} << "listening(hands-free)" << false;
        // The program's clock moves 2000 ms while the key is down, but the desktop's times are 100
        // ms apart (1000 to 1100). The latter decide, so this is a tap and is dropped.
        QTest::newRow("a tap is judged by the desktop's times, not by when it is handled")
            << false << QStringList{"+dictate@1000", "wait 2000", "-dictate@1100"}
            << QStringList{"begin", "abort"} << "idle" << false;
        // The press is 296 ms before 2 to the power 32 (4294967296) and the release 504 ms after
        // it. Cut to 32 bits the release reads 504, and the unsigned difference is still 296 + 504
        // = 800 ms, a hold.
        QTest::newRow("the desktop's 64-bit times wrap as the keyboard's clock does")
            << false << QStringList{"+dictate@4294967000", "-dictate@4294967800"}
            << QStringList{"begin", "end"} << "processing" << false;
        QTest::newRow("the Ask shortcut asks") << false << QStringList{"+ask@1000", "-ask@1800"}
                                               << QStringList{"begin", "end"} << "processing" << true;
        // The second shortcut joins the running session instead of starting another, so the log
        // has a single begin while the Ask mode is turned on.
        QTest::newRow("the Ask shortcut while dictating asks")
            << false << QStringList{"+dictate@1000", "+ask@1100", "-ask@1200", "-dictate@1800"}
            << QStringList{"begin", "end"} << "processing" << true;
        // Double tap is on, so a press taken at 1050 could pass for a second tap. Passed over, it
        // leaves one tap of 100 ms, and the 400 ms let the time for another run out.
        QTest::newRow("a second Activated of a held shortcut is no second press")
            << true << QStringList{"+dictate@1000", "+dictate@1050", "-dictate@1100", "wait 400"}
            << QStringList{"begin", "abort"} << "idle" << false;
        // The paste shortcut is down for 900 ms, long enough for a hold if its id were accepted.
        QTest::newRow("another session's shortcut and unknown ids are not ours")
            << false << QStringList{"other+dictate@1000", "+paste@1000", "-paste@1900"} << QStringList{}
            << "idle" << false;
        QTest::newRow("only the portal presses the shortcut")
            << false << QStringList{"stranger+dictate@1000", "wait 800"} << QStringList{} << "idle" << false;
        // No release is sent, so the end of the session has to release the shortcut. After 500 ms
        // that counts as the end of a hold, and the log has end rather than abort.
        QTest::newRow("the desktop ending the session mid-hold ends the dictation")
            << false << QStringList{"+dictate@1000", "wait 500", "closed"} << QStringList{"begin", "end"}
            << "processing" << false;
    }

    void dictation() {
        QFETCH(bool, doubleTap);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, session);
        QFETCH(QString, phase);
        QFETCH(bool, askMode);
        Portal portal(*m_bus);
        QVERIFY(portal.start());
        PortalShortcutsTap tap(m_bus->connection());
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::fn; }); // outlives the controller
        // A connection of its own has a unique name of its own, which is how its signals differ
        // from the portal's.
        QDBusConnection stranger = QDBusConnection::connectToBus(m_bus->address(), u"stranger"_qs);
        // Frees the connection name for the next row, even when a failed check leaves the test
        // early.
        const auto forgetStranger = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"stranger"_qs); });
        ControllerRig rig(4242);
        rig.prefs.setHandsFreeDoubleTap(doubleTap);
        rig.controller.setUp(monitor);
        monitor.install();
        // The call before this starts the binding, and its result is of no interest. This one is
        // repeated until the portal's answer has come in.
        QTRY_VERIFY(monitor.install());

        // The portal's signals arrive in the order sent: once a change of the keys' names is seen,
        // every signal before it was handled.
        int marks = 0;
        // Renames the key to F1, F2 and so on. A new number each time is needed, or the wait would
        // be met by the name from the step before.
        const auto settle = [&] {
            const QString key = u"F%1"_qs.arg(++marks);
            portal.shortcuts.changeTriggers({{"dictate", key}, {"ask", "Ctrl+" + key}});
            QTRY_COMPARE(tap.boundTrigger(), key);
        };
        for (const QString& step : steps) {
            if (step.startsWith(u"wait ")) {
                // Moves the rig's clock without real waiting. No signal was sent, so there is
                // nothing to settle.
                rig.clock.advance(std::chrono::milliseconds(step.mid(5).toInt()));
                continue;
            }
            if (step == u"closed") {
                portal.shortcuts.closeSession();
                // settle() would wait for a rename in a session that has ended, so the tap's state
                // serves as the sign here.
                QTRY_COMPARE(tap.status().state, State::notRequested);
                continue;
            }
            const bool other = step.startsWith(u"other");
            const bool fromStranger = step.startsWith(u"stranger");
            // Cuts off a leading word: "other+dictate@1000" becomes "+dictate@1000", from which
            // come the id dictate and the time 1000.
            const QString change = step.mid(step.indexOf(QRegularExpression(u"[+-]"_qs)));
            const QString id = change.mid(1).section(u'@', 0, 0);
            // Read as 64 bits, so a time above 2 to the power 32 reaches the tap uncut.
            const qulonglong time = change.section(u'@', 1).toULongLong();
            if (fromStranger)
                QVERIFY(stranger.send(portal.shortcuts.activated(id, time)));
            else if (change.startsWith(u'+'))
                portal.shortcuts.press(id, time, other ? desktopPath + u"/session/1_99/other"_qs : QString());
            else
                portal.shortcuts.release(id, time);
            // Done for signals that should be ignored as well, since a row that expects nothing
            // could otherwise pass before its signal arrived.
            settle();
        }

        QCOMPARE(rig.session.log, session);
        QCOMPARE(phaseText(rig.controller.phase()), phase);
        QCOMPARE(rig.controller.askMode(), askMode);
    }

    // A refusal is kept: the monitor's later attempts ask nothing, and only a request from the user
    // (the permission row's button) asks again, in a new session.
    void refusals_data() {
        QTest::addColumn<uint>("sessionResponse");
        QTest::addColumn<uint>("bindResponse");
        QTest::addColumn<QVariantMap>("triggers");
        QTest::addColumn<QString>("reason");
        // Close calls expected on the first session: 1 when it was granted and the binding then
        // failed, 0 when the session itself was refused and there is nothing to close.
        QTest::addColumn<int>("sessionsClosed");
        const QVariantMap both{{"dictate", "Menu"}, {"ask", "Ctrl+Menu"}};
        // Code 1, the user's own no, has a reason of its own. Code 2 gives the same general reason
        // whether the bind or the session was refused.
        QTest::newRow("the user declines the dialog")
            << 0u << 1u << both << "The dictation shortcut was not allowed." << 1;
        QTest::newRow("the desktop ends the binding otherwise")
            << 0u << 2u << both << "The desktop refused the dictation shortcut." << 1;
        QTest::newRow("the desktop refuses a session")
            << 2u << 0u << both << "The desktop refused the dictation shortcut." << 0;
        // Both requests succeed here, but the answer lists ask alone. Without a key for dictate
        // the tap treats this as a refusal and closes the session.
        QTest::newRow("the user leaves the dictation shortcut without a key")
            << 0u << 0u << QVariantMap{{"ask", "Ctrl+Menu"}} << "The dictation shortcut was given no key."
            << 1;
    }

    void refusals() {
        QFETCH(uint, sessionResponse);
        QFETCH(uint, bindResponse);
        QFETCH(QVariantMap, triggers);
        QFETCH(QString, reason);
        QFETCH(int, sessionsClosed);
        Portal portal(*m_bus);
        portal.shortcuts.sessionResponse = sessionResponse;
        portal.shortcuts.bindResponse = bindResponse;
        portal.shortcuts.triggers = triggers;
        QVERIFY(portal.start());
        PortalShortcutsTap tap(m_bus->connection());
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::fn; });
        QVERIFY(!monitor.install());

        QTRY_COMPARE(tap.status().state, State::refused);
        QCOMPARE(tap.status().reason, reason);
        QCOMPARE(tap.status().fix, u"Allow Talvo's request for the dictation shortcut."_qs);
        QVERIFY(tap.status().requestFixes);
        // The Close call travels by itself and may arrive after the state has changed, so it is
        // waited for.
        QTRY_COMPARE(portal.shortcuts.sessions.first()->closeCalls, sessionsClosed);

        // Taken once the refusal is complete. The 50 ms below give an unwanted request time to
        // reach the portal before the counts are compared.
        const qsizetype asked = portal.shortcuts.calls.size();
        QVERIFY(!monitor.install());
        QTest::qWait(50);
        QCOMPARE(portal.shortcuts.calls.size(), asked);
        QVERIFY(!monitor.isInstalled());

        portal.shortcuts.sessionResponse = 0;
        portal.shortcuts.bindResponse = 0;
        // The dictation shortcut alone is enough for the tap to work; ask may stay without a key.
        portal.shortcuts.triggers = {{"dictate", "Menu"}};
        tap.requestAccess();
        QTRY_COMPARE(tap.status().state, State::works);
        QCOMPARE(portal.shortcuts.sessions.size(), 2);
        QCOMPARE(portal.shortcuts.calls.count("CreateSession"), 2);
        QVERIFY(monitor.install());
    }

    // Asked at start, waiting for the answer, before any tap exists: the portal answers from a thread
    // of its own, as the desktop's process would while this one waits.
    void offered_data() {
        QTest::addColumn<QString>("portal");
        QTest::addColumn<bool>("offered");
        QTest::newRow("global shortcuts") << "shortcuts" << true;
        QTest::newRow("a portal without global shortcuts") << "other" << false;
        QTest::newRow("no portal on the bus") << "none" << false;
    }
    void offered() {
        QFETCH(QString, portal);
        QFETCH(bool, offered);
        QDBusConnection connection = QDBusConnection::connectToBus(m_bus->address(), u"portal"_qs);
        const auto forget = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"portal"_qs); });
        FakeGlobalShortcuts shortcuts(connection);
        FakeOtherPortal other;
        // In the row without a portal, other is moved to the thread too but not registered, so the
        // guard below can treat all rows alike.
        QObject* served = portal == u"shortcuts" ? static_cast<QObject*>(&shortcuts) : &other;
        QThread thread;
        thread.start();
        served->moveToThread(&thread);
        // Made after the thread and the objects, so it runs before they are destroyed. An object
        // can be moved only from the thread it lives on, so a blocking call there sends it back to
        // the main thread, and then the thread is stopped.
        const auto stop = qScopeGuard([&] {
            QMetaObject::invokeMethod(
                served, [served] { served->moveToThread(QCoreApplication::instance()->thread()); },
                Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        });
        if (portal != u"none") {
            QVERIFY(connection.registerObject(
                desktopPath, served, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
            QVERIFY(connection.registerService(portalService));
        }
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(PortalShortcutsTap::offered(m_bus->connection(), 5000), offered);
        QVERIFY(waited.elapsed() < 4000);   // answered, not timed out
        QVERIFY(shortcuts.calls.isEmpty()); // nothing bound
        // No connection was made under this name, so the handle is not connected and the answer
        // has to be no.
        QVERIFY(!PortalShortcutsTap::offered(QDBusConnection(u"never connected"_qs)));
    }

    void missingPortal_data() {
        QTest::addColumn<bool>("otherPortal");
        QTest::newRow("no portal on the bus") << false;
        QTest::newRow("a portal without global shortcuts") << true;
    }

    void missingPortal() {
        QFETCH(bool, otherPortal);
        QDBusConnection other = QDBusConnection::connectToBus(m_bus->address(), u"other"_qs);
        FakeOtherPortal settings;
        if (otherPortal) {
            QVERIFY(other.registerObject(desktopPath, &settings, QDBusConnection::ExportAllSlots));
            QVERIFY(other.registerService(portalService));
        }
        PortalShortcutsTap tap(m_bus->connection());
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::fn; });
        // Called while the portal is still being looked for. The wish is remembered, so the portal
        // that starts below is bound without another install().
        QVERIFY(!monitor.install());
        QTRY_COMPARE(tap.status().state, State::portalMissing);
        QCOMPARE(tap.status().reason, u"The desktop offers no global shortcuts."_qs);
        // Neither a fix nor a request button, since there is nothing the user could allow.
        QVERIFY(tap.status().fix.isEmpty());
        QVERIFY(!tap.status().requestFixes);
        QVERIFY(!monitor.install());

        // A portal that starts later (as one the bus starts on demand) is asked at once, since the
        // monitor wants the shortcut, and its presses are heard though the tap followed its signals
        // before the name had an owner.
        other.unregisterService(portalService);
        // The name was given up just before this. While it had an owner, the new portal's
        // registerService() would fail.
        QDBusConnection::disconnectFromBus(u"other"_qs);
        Portal portal(*m_bus);
        QVERIFY(portal.start());
        QTRY_COMPARE(tap.status().state, State::works);
        QVERIFY(monitor.install());
        // No controller is attached here, so the monitor's own state shows that the press got
        // through.
        portal.shortcuts.press(PortalShortcutsTap::dictateShortcut, 1000);
        QTRY_VERIFY(monitor.isDown());
    }

    // A portal that stops while the trigger is held ends the hold; once it runs again the shortcut is
    // bound anew.
    void portalRestarts() {
        // Held by pointer, so the portal can be stopped and started again in the middle of the
        // test.
        auto portal = std::make_unique<Portal>(*m_bus);
        QVERIFY(portal->start());
        PortalShortcutsTap tap(m_bus->connection());
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::fn; });
        ControllerRig rig(4242);
        rig.controller.setUp(monitor);
        monitor.install();
        QTRY_VERIFY(monitor.install());

        portal->shortcuts.press(PortalShortcutsTap::dictateShortcut, 1000);
        QTRY_VERIFY(monitor.isDown());
        QCOMPARE(rig.session.log, QStringList{"begin"});
        QTRY_COMPARE(phaseText(rig.controller.phase()), u"listening(held)"_qs);
        // Makes the hold 700 ms long by the program's clock, so that it ends as a hold (end) and
        // not as a tap (abort).
        rig.clock.advance(std::chrono::milliseconds(700));
        // No Deactivated is sent. The tap has to end the hold because the portal's name has lost
        // its owner.
        portal.reset();
        QTRY_COMPARE(tap.status().state, State::portalMissing);
        // Differs from the reason given for a portal that was not there from the start.
        QCOMPARE(tap.status().reason, u"The desktop portal stopped."_qs);
        QCOMPARE(rig.session.log, (QStringList{"begin", "end"}));
        QVERIFY(!monitor.isDown());

        // The new portal has another unique bus name and knows nothing of the old session, so the
        // tap must follow the new owner and create a session again.
        portal = std::make_unique<Portal>(*m_bus);
        QVERIFY(portal->start());
        QTRY_COMPARE(tap.status().state, State::works);
        // Carries the new session's path, so the monitor goes down only if the tap has let go of
        // the old one.
        portal->shortcuts.press(PortalShortcutsTap::dictateShortcut, 5000);
        QTRY_VERIFY(monitor.isDown());
    }
};

QTEST_GUILESS_MAIN(TestPortalShortcuts)
#include "tst_portalshortcuts.moc"
