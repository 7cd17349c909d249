// The desktop's light or dark preference from a settings portal played by this test on a bus of its
// own: the answer at start (in both shapes the portal's versions give it), a change while running, and
// the theme following it.

#include "fakes/PrivateBus.h"
#include "platform/linux/AppearancePortal.h"
#include "ui/kit/Theme.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_qs;
const QString portalPath = u"/org/freedesktop/portal/desktop"_qs;

/// The portal's Settings interface with one setting, the colour scheme.
class FakeSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The colour scheme that Read answers with: the rows below take 1 for dark, 2 for light, 0 and
    // 7 for no preference.
    uint scheme = 0;
    /// The first version wrapped the value in a second variant.
    bool wrapTwice = true;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != u"org.freedesktop.appearance"_qs || key != u"color-scheme"_qs)
            return QDBusVariant(QVariant());
        const QDBusVariant value(QVariant::fromValue(scheme));
        // With scheme 1 and wrapTwice set, the reply is a variant in a variant around the uint 1,
        // so the reader has to unwrap one level more than it does with `value` alone.
        return wrapTwice ? QDBusVariant(QVariant::fromValue(value)) : value;
    }

signals:
    // Emitting this in the test is enough to send it over the bus, because the object is
    // registered with ExportAllSignals.
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

} // namespace

class TestAppearancePortal : public QObject {
    Q_OBJECT

private slots:
    // The preference is static in Theme and outlives a test's own Theme object, so a dark left
    // behind would carry over into the next test.
    void cleanup() { Theme::setDesktopPreference(std::nullopt); }

    void readsThePreferenceAtStart_data() {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("wrapTwice");
        QTest::addColumn<QVariant>("dark"); // invalid: no preference
        QTest::newRow("dark") << 1u << true << QVariant(true);
        QTest::newRow("light") << 2u << true << QVariant(false);
        QTest::newRow("no preference") << 0u << true << QVariant();
        QTest::newRow("a value from a later version") << 7u << true << QVariant();
        QTest::newRow("dark, one variant") << 1u << false << QVariant(true);
    }
    void readsThePreferenceAtStart() {
        QFETCH(uint, scheme);
        QFETCH(bool, wrapTwice);
        QFETCH(QVariant, dark);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        // The portal on a connection of its own, as another process would be.
        QDBusConnection portalSide = QDBusConnection::connectToBus(bus.address(), u"portal"_qs);
        FakeSettings settings;
        settings.scheme = scheme;
        settings.wrapTwice = wrapTwice;
        // The object goes up before the service name, and both before AppearancePortal exists, so
        // whoever finds the name also finds an object that answers.
        QVERIFY(portalSide.registerObject(portalPath, &settings, QDBusConnection::ExportAllSlots
                                                                    | QDBusConnection::ExportAllSignals));
        QVERIFY(portalSide.registerService(portalService));

        AppearancePortal portal(bus.connection());
        QSignalSpy changed(&portal, &AppearancePortal::changed);
        // An invalid QVariant becomes nullopt here, which keeps "light" (valid, false) apart from
        // no preference.
        const std::optional<bool> expected = dark.isValid() ? std::optional(dark.toBool()) : std::nullopt;
        // The wait also turns the event loop, which the fake needs in order to answer, living in
        // this same thread. Without a preference the state stays at nullopt, so the 300 ms have to
        // pass with no signal.
        if (expected)
            QVERIFY(changed.wait(5000));
        else
            QVERIFY(!changed.wait(300));
        QCOMPARE(portal.prefersDark(), expected);
        // QtDBus keeps connections by name: left open, "portal" would be handed back to the next
        // row still tied to this row's bus.
        QDBusConnection::disconnectFromBus(u"portal"_qs);
    }

    void followsAChangeAndTheThemeSwitchesLive() {
        PrivateBus bus;
        QVERIFY(bus.isUp());
        QDBusConnection portalSide = QDBusConnection::connectToBus(bus.address(), u"portal"_qs);
        FakeSettings settings;
        settings.scheme = 2;
        QVERIFY(portalSide.registerObject(portalPath, &settings, QDBusConnection::ExportAllSlots
                                                                    | QDBusConnection::ExportAllSignals));
        QVERIFY(portalSide.registerService(portalService));

        AppearancePortal portal(bus.connection());
        Theme theme;
        QObject::connect(&portal, &AppearancePortal::changed, &portal,
                         [&portal] { Theme::setDesktopPreference(portal.prefersDark()); });
        QTRY_COMPARE(portal.prefersDark(), std::optional(false));
        QVERIFY(!theme.dark());
        const QColor lightBackground = theme.windowBackground();

        QSignalSpy appearance(&theme, &Theme::appearanceChanged);
        const auto tell = [&](const QString& group, const QString& key, uint value) {
            emit settings.SettingChanged(group, key, QDBusVariant(QVariant::fromValue(value)));
        };
        tell(u"org.freedesktop.appearance"_qs, u"accent-color"_qs, 1); // another setting: nothing
        tell(u"org.freedesktop.appearance"_qs, u"color-scheme"_qs, 1);
        QTRY_VERIFY(theme.dark());
        // Signals from one sender arrive in order, so the accent colour has been handled by the
        // time the theme is dark; a count of 1 shows that it set nothing off.
        QCOMPARE(appearance.size(), 1);
        QVERIFY(theme.windowBackground() != lightBackground);
        // No preference: the palette (light here) decides again.
        tell(u"org.freedesktop.appearance"_qs, u"color-scheme"_qs, 0);
        QTRY_VERIFY(!theme.dark());
        QCOMPARE(portal.prefersDark(), std::nullopt);
        QDBusConnection::disconnectFromBus(u"portal"_qs);
    }

    void withoutAPortalThePaletteDecides() {
        PrivateBus bus;
        QVERIFY(bus.isUp());
        AppearancePortal portal(bus.connection());
        QSignalSpy changed(&portal, &AppearancePortal::changed);
        QVERIFY(!changed.wait(300));
        QCOMPARE(portal.prefersDark(), std::nullopt);
    }
};

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so the default has to be
    // set before; a platform already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A light palette of the test's own, so that falling back to the palette gives light whatever
    // the desktop uses.
    QGuiApplication::setPalette(QPalette(Qt::black, QColor(0xEC, 0xEC, 0xEC)));
    TestAppearancePortal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appearanceportal.moc"
