// The portal's remote keyboard against a stand-in portal on a private bus, as KDE Plasma's and GNOME's
// portals behave: the session made, the keyboard asked for, the user's answer, the paste's keys, the
// consent kept where the portal can keep it, and a portal that is missing or has no keyboard.

#include "fakes/PrivateBus.h"
#include "platform/linux/PortalRemoteDesktop.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <X11/keysym.h>

using namespace talvo;

namespace {

// The portal's RemoteDesktop interface, answering each request as configured. It lives on a thread of
// its own, since the port waits for the method replies.
class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)

public:
    // Set before the port is made.
    uint portalVersion = 1;
    // A bit mask: 1 is the keyboard, 2 the pointer, 4 the touchscreen, so 7 offers all three.
    uint deviceTypes = 7;
    /// The user's answer to the dialog at Start: 0 allowed, 1 refused, 2 ended otherwise.
    uint startAnswer = 0;
    // Left empty, Start answers without a restore_token.
    QString restoreTokenGiven;

    uint version() const { return portalVersion; }
    uint availableDeviceTypes() const { return deviceTypes; }

    // The test's thread reads while the slots write on the portal's thread, hence the lock and the
    // copy.
    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QVariantMap selectOptions() const {
        QMutexLocker lock(&m_mutex);
        return m_selectOptions;
    }

public slots:
    // This method, SelectDevices and Start return a request path at once, and the outcome follows
    // as a Response signal on that path. Slot names and argument types make up the D-Bus
    // signature, so changing either breaks the caller.
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        record("CreateSession");
        // The path is built from the caller's bus name and the caller's own token, so the caller
        // can work it out in advance.
        const QString session = "/org/freedesktop/portal/desktop/session/" + sender() + "/" +
                                options.value("session_handle_token").toString();
        return respond(options, 0, {{"session_handle", session}});
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath&, const QVariantMap& options) {
        record("SelectDevices");
        {
            // record() has already released this mutex. It is not recursive, so holding it across
            // both would deadlock.
            QMutexLocker lock(&m_mutex);
            m_selectOptions = options;
        }
        return respond(options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options) {
        record("Start");
        // The devices granted, as a bit mask: the keyboard (1) when allowed, none otherwise.
        QVariantMap results{{"devices", startAnswer == 0 ? 1u : 0u}};
        if (!restoreTokenGiven.isEmpty())
            results.insert("restore_token", restoreTokenGiven);
        return respond(options, startAnswer, results);
    }
    // The keysym is logged in hexadecimal: Control_L going down becomes "key ffe3 1".
    void NotifyKeyboardKeysym(const QDBusObjectPath&, const QVariantMap&, int keysym, uint state) {
        record(QStringLiteral("key %1 %2").arg(keysym, 0, 16).arg(state));
    }

private:
    // Makes the caller's unique bus name fit for a path: the colon is dropped and dots become
    // underscores, so :1.42 gives 1_42.
    QString sender() const {
        QString name = message().service().mid(1);
        return name.replace('.', '_');
    }
    void record(const QString& call) {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    // Has to run inside a slot, since sender() and connection() read the call being handled. The
    // timer fires after that call is over, so its lambda gets copies of the path and the
    // connection.
    QDBusObjectPath respond(const QVariantMap& options, uint code, const QVariantMap& results) {
        const QString path = "/org/freedesktop/portal/desktop/request/" + sender() + "/" +
                             options.value("handle_token").toString();
        const QDBusConnection bus = connection();
        // The answer comes after the reply, as the real portal's does once the user has chosen.
        QTimer::singleShot(10, this, [bus, path, code, results] {
            QDBusMessage signal =
                QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal << code << results;
            QDBusConnection(bus).send(signal);
        });
        return QDBusObjectPath(path);
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
    QVariantMap m_selectOptions;
};

// Set the portal's public fields first, then call serve(), then make the port: once served, the
// fields are read on the other thread without a lock. The destructor hands work to the portal's
// thread and waits for it, so that thread must be running.
struct Rig {
    PrivateBus bus;
    QThread thread;
    // Has no parent, because an object with a parent cannot be moved to another thread.
    StandInPortal* portal = new StandInPortal;

    ~Rig() {
        // Deletes the portal on the thread it lives on, where its timers run, and waits for that
        // before the event loop is told to quit.
        QMetaObject::invokeMethod(
            portal, [this] { delete portal; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        // Connection names are shared by the whole process. Unless this one is dropped, the next
        // Rig would get the old connection back instead of one to its own bus.
        QDBusConnection::disconnectFromBus("portal");
    }

    bool serve() {
        portal->moveToThread(&thread);
        thread.start();
        bool ok = false;
        // Connects on the portal's thread and blocks until done, so ok can be captured by
        // reference and the service is on the bus when serve() returns.
        QMetaObject::invokeMethod(
            portal,
            [this, &ok] {
                QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "portal");
                // The object is registered before the name is taken, so whoever sees the name
                // appear finds the interface in place.
                ok = connection.registerObject("/org/freedesktop/portal/desktop", portal,
                                               QDBusConnection::ExportAllSlots |
                                                   QDBusConnection::ExportAllProperties) &&
                     connection.registerService("org.freedesktop.portal.Desktop");
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
};

// Plays the stored settings. The readers and writers handed out share these two fields, so a test
// can preset the consent or compare what the port stored.
struct Memory {
    bool allowed = false;
    QString token;
    PortalRemoteDesktop::Memory functions() {
        return {[this] { return allowed; }, [this] { return token; }, [this](const QString& t) { token = t; },
                [this](bool a) { allowed = a; }};
    }
};

} // namespace

class PortalRemoteDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data() {
        QTest::addColumn<uint>("version");
        QTest::addColumn<uint>("answer");
        QTest::addColumn<QString>("tokenGiven");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("persistAsked");
        QTest::addColumn<QString>("tokenKept");
        QTest::addColumn<bool>("allowedKept");
        using S = PortalRemoteDesktop::State;
        // Whether persistence is asked for follows the portal's version and not the user's answer:
        // persist_mode exists from version 2 on, so the refused row expects it and the version 1
        // rows do not.
        QTest::newRow("allowed, a portal that keeps no consent")
            << 1u << 0u << QString() << int(S::started) << false << QString() << true;
        QTest::newRow("allowed, a portal that keeps it")
            << 2u << 0u << "token-1" << int(S::started) << true << "token-1" << true;
        QTest::newRow("refused") << 2u << 1u << QString() << int(S::refused) << true << QString() << false;
        QTest::newRow("ended by the desktop")
            << 1u << 2u << QString() << int(S::refused) << false << QString() << false;
    }
    void answers() {
        QFETCH(uint, version);
        QFETCH(uint, answer);
        QFETCH(QString, tokenGiven);
        QFETCH(int, state);
        QFETCH(bool, persistAsked);
        QFETCH(QString, tokenKept);
        QFETCH(bool, allowedKept);
        Rig rig;
        QVERIFY(rig.bus.isUp());
        rig.portal->portalVersion = version;
        rig.portal->startAnswer = answer;
        rig.portal->restoreTokenGiven = tokenGiven;
        QVERIFY(rig.serve());
        PortalRemoteDesktop keyboard(rig.bus.connection());
        QCOMPARE(keyboard.state(), PortalRemoteDesktop::State::idle);
        QVERIFY(!keyboard.status().works);
        QVERIFY(keyboard.status().fix.contains("Allow"));
        Memory memory;
        keyboard.setMemory(memory.functions());
        // Not allowed before: nothing is asked until the user presses Allow.
        QVERIFY(rig.portal->calls().isEmpty());
        QVERIFY(keyboard.request());
        QCOMPARE(keyboard.state(), PortalRemoteDesktop::State::asking);
        // A second request while the first is unanswered is turned down.
        QVERIFY(!keyboard.request());
        QTRY_COMPARE(int(keyboard.state()), state);
        // Compares the first three calls, since a port that has started goes on to send keys.
        QCOMPARE(rig.portal->calls().mid(0, 3), (QStringList{"CreateSession", "SelectDevices", "Start"}));
        // Asks for the keyboard bit alone, although the portal offers 7.
        QCOMPARE(rig.portal->selectOptions().value("types").toUInt(), 1u);
        QCOMPARE(rig.portal->selectOptions().contains("persist_mode"), persistAsked);
        QCOMPARE(memory.token, tokenKept);
        QCOMPARE(memory.allowed, allowedKept);
        QCOMPARE(keyboard.status().works, state == int(PortalRemoteDesktop::State::started));
    }

    // The modifiers go down before the V and come up after it in reverse order, so they are held
    // for the whole stroke.
    void pasteKeys_data() {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QStringList>("keys");
        // Control_L ffe3, Shift_L ffe1, v 76; 1 down, 0 up.
        QTest::newRow("Control+V") << false
                                   << QStringList{"key ffe3 1", "key 76 1", "key 76 0", "key ffe3 0"};
        QTest::newRow("Control+Shift+V for a terminal")
            << true
            << QStringList{"key ffe3 1", "key ffe1 1", "key 76 1", "key 76 0", "key ffe1 0", "key ffe3 0"};
    }
    void pasteKeys() {
        QFETCH(bool, terminal);
        QFETCH(QStringList, keys);
        Rig rig;
        QVERIFY(rig.serve());
        PortalRemoteDesktop keyboard(rig.bus.connection());
        Memory memory;
        memory.allowed = true;
        // Allowed before: asked again at once, without Allow.
        keyboard.setMemory(memory.functions());
        QTRY_COMPARE(keyboard.state(), PortalRemoteDesktop::State::started);
        // The keyboard is made at once by a key that types nothing.
        QTRY_COMPARE(rig.portal->calls().mid(3), (QStringList{"key ffe1 1", "key ffe1 0"}));
        // Started before postPaste(), so the time measured cannot be shorter than the port's real
        // wait.
        QElapsedTimer sent;
        sent.start();
        keyboard.postPaste(terminal);
        // The V waits until the desktop has had time to pass the modifiers on (a busy GNOME typed "v").
        while (!rig.portal->calls().contains(u"key 76 1"_qs) && sent.elapsed() < 5000)
            QTest::qWait(1);
        // A lower bound: a slow machine may delay the V, but it must not come early. If the loop
        // gave up after 5 s, the comparison below reports the missing key.
        QVERIFY2(sent.elapsed() >= PortalRemoteDesktop::modifierSettle.count(),
                 qPrintable(u"V after %1 ms"_qs.arg(sent.elapsed())));
        // Skips five calls: the three that made the session, and the press and release of Shift.
        QTRY_COMPARE(rig.portal->calls().mid(5), keys);
    }

    void aKeptTokenIsOffered() {
        Rig rig;
        // Version 2 is the first that knows restore_token and persist_mode.
        rig.portal->portalVersion = 2;
        QVERIFY(rig.serve());
        PortalRemoteDesktop keyboard(rig.bus.connection());
        Memory memory;
        memory.allowed = true;
        memory.token = "kept";
        keyboard.setMemory(memory.functions());
        QTRY_COMPARE(keyboard.state(), PortalRemoteDesktop::State::started);
        QCOMPARE(rig.portal->selectOptions().value("restore_token").toString(), QString("kept"));
        // Mode 2 asks the portal to keep the consent until it is revoked, beyond this run of the
        // program.
        QCOMPARE(rig.portal->selectOptions().value("persist_mode").toUInt(), 2u);
    }

    void nothingTypedBeforeConsent() {
        Rig rig;
        QVERIFY(rig.serve());
        PortalRemoteDesktop keyboard(rig.bus.connection());
        // Neither setMemory() nor request() was called, so the port is idle. A paste must not
        // type, and must not open the dialog by itself either.
        keyboard.postPaste(false);
        QTest::qWait(50);
        QVERIFY(rig.portal->calls().isEmpty());
    }

    void portalWithoutKeyboard() {
        Rig rig;
        rig.portal->deviceTypes = 2; // a pointer only
        QVERIFY(rig.serve());
        PortalRemoteDesktop keyboard(rig.bus.connection());
        // Read without waiting: the port has to know what the portal offers by the time its
        // constructor returns.
        QCOMPARE(keyboard.state(), PortalRemoteDesktop::State::unavailable);
        QVERIFY(!keyboard.request());
        // No fix is named, since no consent from the user would give this portal a keyboard.
        QVERIFY(keyboard.status().fix.isEmpty());
    }

    void portalMissing() {
        // A bare bus instead of a Rig, so this test registers no portal on it.
        PrivateBus bus;
        QVERIFY(bus.isUp());
        PortalRemoteDesktop keyboard(bus.connection());
        QCOMPARE(keyboard.state(), PortalRemoteDesktop::State::unavailable);
        QVERIFY(!keyboard.status().works);
        QVERIFY(!keyboard.request());
    }
};

QTEST_GUILESS_MAIN(PortalRemoteDesktopTest)
#include "tst_portalremotedesktop.moc"
