/*
 * Drives the FreedesktopNotifications adapter against a mock daemon and checks both directions:
 * the Notify calls the daemon recorded, and the responses the adapter hands back when the daemon
 * emits signals. A test makes its own Fixture, calls ready() before touching the adapter, posts,
 * waits until the id is known and then emits a signal naming that id. Each fixture has a fresh
 * daemon, so the tests count on the ids 1 and 2 in order of posting. Whatever still waits for an
 * answer shows in pendingCount().
 */
#include "fakes/MockNotificationDaemon.h"
#include "fakes/PrivateBus.h"
#include "platform/linux/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace talvo;

// The desktop's notification service is python3-dbusmock's notification daemon on a private bus; its
// mock interface plays the user's clicks.
class TestNotifications : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are destroyed in reverse order: the adapter goes before the daemon, and the bus
        // both talk over goes last.
        PrivateBus bus;
        MockNotificationDaemon daemon;
        // Empty until ready() has succeeded. notifications() dereferences it unchecked, so a test
        // has to stop when ready() returns false.
        std::optional<FreedesktopNotifications> adapter;
        std::vector<NotificationResponse> responses;

        explicit Fixture(const QStringList& capabilities = {}) : daemon(bus, capabilities) {}
        /// Makes the adapter once the service is up, as it would be on a desktop.
        bool ready() {
            if (!daemon.waitUntilReady())
                return false;
            adapter.emplace(bus.connection());
            // The lambda captures this, so the fixture must stay where it was made.
            adapter->setResponseHandler([this](const NotificationResponse& r) { responses.push_back(r); });
            return true;
        }
        FreedesktopNotifications& notifications() { return *adapter; }
        QList<QVariantList> notifyCalls() const { return daemon.notifyCalls(); }
        void emitSignal(const QString& name, const QString& signature, const QVariantList& arguments) {
            QVERIFY(daemon.emitSignal(name, signature, arguments));
        }
        /// Posts and waits until the daemon has given the notification its id.
        bool postAndWait(const NotificationRequest& request) {
            // Waits for the count to grow, so other notifications may still be pending. A post
            // that replaces a pending one leaves the count as it was and would time out here,
            // which is why the reposting test calls post() itself.
            const qsizetype before = notifications().pendingCount();
            notifications().post(request);
            return QTest::qWaitFor([&] { return notifications().pendingCount() > before; }, 10000);
        }
    };

    static NotificationRequest meetingOffer() {
        return {u"meeting-1"_qs,
                u"MEETING_STARTED"_qs,
                u"Record this Zoom call?"_qs,
                u"Zoom <b>is</b> on."_qs,
                {{u"app"_qs, u"Zoom"_qs}}};
    }

private slots:
    void postsTheCategoryActionsAndEscapesTheBody() {
        Fixture fx;
        QVERIFY(fx.ready());
        fx.notifications().registerCategory(u"MEETING_STARTED"_qs, {{u"RECORD"_qs, u"Record"_qs}});
        QVERIFY(fx.postAndWait(meetingOffer()));
        const auto calls = fx.notifyCalls();
        QCOMPARE(calls.size(), 1);
        const QVariantList& notify = calls.first();
        QCOMPARE(notify.at(3).toString(), u"Record this Zoom call?"_qs);
        QCOMPARE(notify.at(4).toString(), u"Zoom &lt;b&gt;is&lt;/b&gt; on."_qs);
        // The actions are a flat list of key and label pairs. The key default stands for a click
        // on the body and has an empty label here.
        QCOMPARE(notify.at(5).toStringList(),
                 (QStringList{u"default"_qs, QString(), u"RECORD"_qs, u"Record"_qs}));
    }

    void aServerWithoutMarkupGetsTheBodyAsItIs() {
        // The list leaves out body-markup, so escaped brackets would be shown to the user as
        // entities.
        Fixture fx({u"body"_qs, u"actions"_qs});
        QVERIFY(fx.ready());
        QVERIFY(fx.postAndWait(meetingOffer()));
        QCOMPARE(fx.notifyCalls().first().at(4).toString(), u"Zoom <b>is</b> on."_qs);
    }

    void answersComeBackWithWhatTheNotificationWasAbout_data() {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("action");
        QTest::newRow("button") << u"ActionInvoked"_qs << QVariantList{1u, u"RECORD"_qs} << u"RECORD"_qs;
        QTest::newRow("body clicked")
            << u"ActionInvoked"_qs << QVariantList{1u, u"default"_qs} << u"default"_qs;
        // Reason 2 of NotificationClosed means that the user dismissed the notification.
        QTest::newRow("dismissed") << u"NotificationClosed"_qs << QVariantList{1u, 2u} << u"dismiss"_qs;
    }
    void answersComeBackWithWhatTheNotificationWasAbout() {
        QFETCH(QString, signal);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, action);
        Fixture fx;
        QVERIFY(fx.ready());
        QVERIFY(fx.postAndWait(meetingOffer()));
        // ActionInvoked carries an id and a string (us), NotificationClosed an id and a reason
        // code (uu).
        fx.emitSignal(signal, signal == u"ActionInvoked"_qs ? u"us"_qs : u"uu"_qs, arguments);
        QTRY_COMPARE(fx.responses.size(), std::size_t(1));
        const NotificationResponse& response = fx.responses.front();
        QCOMPARE(response.action, action);
        QCOMPARE(response.identifier, u"meeting-1"_qs);
        QCOMPARE(response.category, u"MEETING_STARTED"_qs);
        QCOMPARE(response.userInfo.value(u"app"_qs).toString(), u"Zoom"_qs);
        QCOMPARE(fx.notifications().pendingCount(), 0);
    }

    void closingAfterAnAnswerAndUnknownIdsAreIgnored() {
        Fixture fx;
        QVERIFY(fx.ready());
        QVERIFY(fx.postAndWait(meetingOffer()));
        fx.emitSignal(u"ActionInvoked"_qs, u"us"_qs, {1u, u"RECORD"_qs});
        // The server closes what was clicked; expiry and other ids are no answer at all.
        fx.emitSignal(u"NotificationClosed"_qs, u"uu"_qs, {1u, 2u});
        fx.emitSignal(u"ActionInvoked"_qs, u"us"_qs, {7u, u"RECORD"_qs});
        QTRY_COMPARE(fx.responses.size(), std::size_t(1));
        // The daemon's reply to the next post comes after those signals, so they have been seen by then.
        QVERIFY(fx.postAndWait(meetingOffer()));
        // The second post got id 2. Reason 1 is expiry, which takes the notification off the
        // pending list but adds no response.
        fx.emitSignal(u"NotificationClosed"_qs, u"uu"_qs, {2u, 1u});
        QTRY_COMPARE(fx.notifications().pendingCount(), 0);
        QCOMPARE(fx.responses.size(), std::size_t(1));
        QCOMPARE(fx.responses.front().action, u"RECORD"_qs);
    }

    void signalsFromAnotherSenderAreIgnored() {
        Fixture fx;
        QVERIFY(fx.ready());
        QVERIFY(fx.postAndWait(meetingOffer()));
        // Any client of the bus can emit a signal with the service's path and interface.
        QDBusConnection other = QDBusConnection::connectToBus(fx.bus.address(), u"other-client"_qs);
        // Path, interface and member match the daemon's signal and id 1 is pending, so the sender
        // alone can tell the two apart.
        QDBusMessage forged = QDBusMessage::createSignal(
            u"/org/freedesktop/Notifications"_qs, u"org.freedesktop.Notifications"_qs, u"ActionInvoked"_qs);
        forged << 1u << u"RECORD"_qs;
        QVERIFY(other.send(forged));
        // An ignored signal leaves nothing to wait for, so it is given 300 ms to arrive.
        QTest::qWait(300);
        QDBusConnection::disconnectFromBus(u"other-client"_qs);
        QCOMPARE(fx.responses.size(), std::size_t(0));
        QCOMPARE(fx.notifications().pendingCount(), 1);
    }

    void repostingAnIdentifierReplacesItsNotification() {
        Fixture fx;
        QVERIFY(fx.ready());
        NotificationRequest notice{
            u"ABC"_qs, {}, u"Meeting transcribed"_qs, u"Weekly"_qs, {{u"recording"_qs, u"ABC"_qs}}};
        QVERIFY(fx.postAndWait(notice));
        fx.notifications().post(notice);
        QTRY_COMPARE(fx.notifyCalls().size(), 2);
        // Argument 1 of Notify is the id to replace. The first notification's id there makes the
        // desktop update it instead of showing a second one.
        QCOMPARE(fx.notifyCalls().at(1).at(1).toUInt(), 1u);
        QCOMPARE(fx.notifications().pendingCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
