// The first-run sheet's notifications row against the desktop's notification service on a private
// session bus: a small server object of the test's own, present, absent, or started or stopped while
// the sheet is open ("Allow" looks again, and so does the poll while the sheet shows).

#include "fakes/PrivateBus.h"
#include "fakes/Slowdown.h"
#include "model/AppState.h"
#include "model/Permissions.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "speechmodels/ModelManager.h"
#include "ui/gallery/OnboardingRig.h"
#include "ui/onboarding/OnboardingModel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include <optional>

using namespace talvo;

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");

/// The least of a notification server: it tells who it is and what it can do.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        ++asked;
        vendor = QStringLiteral("Talvo tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-server");
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

public:
    int asked = 0;
};

} // namespace

class TestOnboardingBus : public QObject {
    Q_OBJECT

    /// The rig's sheet over the real notification adapter on a private bus, whose server the test
    /// starts and stops on a connection of its own.
    struct Fixture {
        PrivateBus bus;
        QDBusConnection serverConnection;
        NotificationServer server;
        OnboardingRig rig;
        std::optional<FreedesktopNotifications> adapter;
        std::optional<OnboardingModel> model;

        Fixture()
            : serverConnection(QDBusConnection::connectToBus(bus.address(), QStringLiteral("notification-server"))) {}
        ~Fixture() {
            model.reset();
            adapter.reset();
            serverConnection.unregisterService(service);
            QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
        }

        bool start() {
            return serverConnection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                                   QDBusConnection::ExportAllSlots) &&
                   serverConnection.registerService(service);
        }
        void stop() {
            serverConnection.unregisterService(service);
            serverConnection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        }
        void makeSheet() {
            adapter.emplace(bus.connection());
            OnboardingModel::Services services;
            services.prefs = rig.shell.prefs.get();
            services.permissions = rig.shell.permissions.get();
            services.appState = rig.shell.appState.get();
            services.models = rig.models.get();
            services.fnKey = rig.fnKey.get();
            services.notifications = &*adapter;
            model.emplace(services);
        }
        bool granted() const {
            const PermissionRowsModel& rows = *model->rows();
            return rows.data(rows.index(3), PermissionRowsModel::GrantedRole).toBool();
        }
    };

private slots:
    void notificationsRowFollowsTheServer_data() {
        QTest::addColumn<bool>("presentAtOpening");
        QTest::newRow("server present") << true;
        QTest::newRow("server absent") << false;
    }
    void notificationsRowFollowsTheServer() {
        QFETCH(bool, presentAtOpening);
        Fixture fx;
        QVERIFY(fx.bus.isUp());
        if (presentAtOpening)
            QVERIFY(fx.start());
        fx.makeSheet();
        fx.model->appeared();
        if (presentAtOpening) {
            QTRY_VERIFY(fx.granted());
        } else {
            // The bus answers at once that nobody has the name.
            QTest::qWait(200);
            QVERIFY(!fx.granted());
        }

        // The server stops or starts while the sheet is open: "Allow" (shown while absent) looks again.
        if (presentAtOpening)
            fx.stop();
        else
            QVERIFY(fx.start());
        fx.model->rows()->request(3);
        QTRY_COMPARE(fx.granted(), !presentAtOpening);
        // The label never waits on it.
        fx.rig.setGranted(true, true, false, presentAtOpening);
        QCOMPARE(fx.model->finishText(), u"Start Dictating"_qs);
    }

    // Nobody presses "Allow": while the sheet shows, the row follows a server that starts and stops as
    // the other rows follow theirs; once the sheet closes, the server is asked no more.
    void notificationsRowFollowsTheServerUnasked() {
        const int poll = test::scaledMs(int(Permissions::pollInterval.count()) + 1000);
        Fixture fx;
        QVERIFY(fx.bus.isUp());
        fx.rig.shell.appState->setShowOnboarding(true);
        fx.makeSheet();
        fx.model->appeared();
        QTest::qWait(200);
        QVERIFY(!fx.granted());

        QVERIFY(fx.start());
        QTRY_VERIFY_WITH_TIMEOUT(fx.granted(), poll);
        fx.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!fx.granted(), poll);

        fx.rig.shell.appState->setShowOnboarding(false);
        QVERIFY(fx.start());
        const int asked = fx.server.asked;
        QTest::qWait(poll);
        QCOMPARE(fx.server.asked, asked);
        QVERIFY(!fx.granted());
    }
};

QTEST_MAIN(TestOnboardingBus)
#include "tst_onboardingbus.moc"
