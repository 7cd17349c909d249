// Do-not-disturb as the desktops show it: a notification server's "Inhibited" property (played by
// python3-dbusmock on a bus of the test's own) and GNOME's banner setting (over GLib's memory backend,
// which only this process sees).

#include "fakes/PrivateBus.h"
#include "platform/linux/DesktopDoNotDisturb.h"

#include <QDBusMessage>
#include <QProcess>
#include <QTest>

using namespace talvo;

namespace {

const QString server = u"org.freedesktop.Notifications"_qs;
const QString path = u"/org/freedesktop/Notifications"_qs;

QDBusMessage mockCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(server, path, u"org.freedesktop.DBus.Mock"_qs, method);
    call.setArguments(arguments);
    return call;
}

} // namespace

class TestDoNotDisturb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qputenv("GSETTINGS_BACKEND", "memory");
    }

    void followsTheNotificationServersInhibitedProperty_data() {
        QTest::addColumn<bool>("initially");
        QTest::newRow("off at start") << false;
        QTest::newRow("already on at start") << true;
    }
    void followsTheNotificationServersInhibitedProperty() {
        QFETCH(bool, initially);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        QProcess mock;
        mock.setProcessEnvironment(bus.environment());
        mock.start(u"/usr/bin/python3"_qs, {u"-m"_qs, u"dbusmock"_qs, server, path, server});
        QVERIFY(bus.waitForName(server));
        QDBusConnection connection = bus.connection();
        QCOMPARE(connection.call(mockCall(u"AddProperty"_qs, {server, u"Inhibited"_qs, QVariant::fromValue(QDBusVariant(initially))}))
                     .type(),
                 QDBusMessage::ReplyMessage);

        DesktopDoNotDisturb dnd(connection, false);
        QList<bool> changes;
        dnd.setChangeHandler([&](bool on) { changes << on; });
        // Known as soon as the watcher exists, so that start-up can rely on it.
        QCOMPARE(dnd.isOn(), initially);

        // The server turns it over and tells through PropertiesChanged.
        const auto set = [&](bool on) {
            QVariantMap properties{{u"Inhibited"_qs, on}};
            return connection.call(mockCall(u"UpdateProperties"_qs, {server, properties})).type();
        };
        QCOMPARE(set(!initially), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(dnd.isOn(), !initially);
        QCOMPARE(set(initially), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(dnd.isOn(), initially);
        // Only changes are told, not the state at start.
        QCOMPARE(changes, (QList<bool>{!initially, initially}));

        // A server that goes takes its quiet mode with it.
        mock.terminate();
        QVERIFY(mock.waitForFinished(10000));
        QTRY_VERIFY(!dnd.isOn());
        QCOMPARE(changes.size(), initially ? 3 : 2);
    }

    void aServerWithoutThePropertyLeavesItOff() {
        PrivateBus bus;
        bus.start(u"/usr/bin/python3"_qs,
                  {u"-m"_qs, u"dbusmock"_qs, u"--template"_qs, u"notification_daemon"_qs});
        QVERIFY(bus.waitForName(server));
        DesktopDoNotDisturb dnd(bus.connection(), false);
        bool told = false;
        dnd.setChangeHandler([&](bool) { told = true; });
        QTest::qWait(300);
        QVERIFY(!dnd.isOn());
        QVERIFY(!told);
    }

    void followsGnomesBannerSetting() {
        DesktopDoNotDisturb::setGnomeShowBanners(true);
        DesktopDoNotDisturb dnd(QDBusConnection(QString()), true);
        QList<bool> changes;
        dnd.setChangeHandler([&](bool on) { changes << on; });
        QVERIFY(!dnd.isOn());
        QVERIFY(DesktopDoNotDisturb::setGnomeShowBanners(false));
        QTRY_VERIFY(dnd.isOn());
        QVERIFY(DesktopDoNotDisturb::setGnomeShowBanners(true));
        QTRY_VERIFY(!dnd.isOn());
        QCOMPARE(changes, (QList<bool>{true, false}));

        // Not on a GNOME desktop: the setting is not looked at.
        DesktopDoNotDisturb::setGnomeShowBanners(false);
        DesktopDoNotDisturb elsewhere(QDBusConnection(QString()), false);
        QVERIFY(!elsewhere.isOn());
        DesktopDoNotDisturb::setGnomeShowBanners(true);
    }
};

QTEST_GUILESS_MAIN(TestDoNotDisturb)
#include "tst_donotdisturb.moc"
