// The ports on each Wayland test desktop, made as the program makes them (its windows through
// XWayland): which implementation serves each job, the Accessibility row's state and what it says, and
// the clipboard set and read while no window of ours has the focus.

// GLib headers use "signals" as a field name, which Qt defines as a keyword: include them first.
#include <atspi/atspi.h>

#include "fakes/PortalConsent.h"
#include "model/Permissions.h"
#include "platform/linux/AtspiActiveApplicationWatcher.h"
#include "platform/linux/DataControlPasteboard.h"
#include "platform/linux/DesktopPorts.h"
#include "platform/linux/PortalRemoteDesktop.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/WaylandDesktopInput.h"
#include "platform/linux/X11KeyboardTap.h"
#include "ui/settings/PermissionSettings.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace talvo;

namespace {

bool onGnome() {
    return qgetenv("XDG_CURRENT_DESKTOP") == "GNOME";
}

// Our own events run meanwhile: a program reading what we copied waits for us to send it.
QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 10000))
        p.kill();
    return p.readAllStandardOutput();
}

QString text(const PasteboardItem& item) {
    return QString::fromUtf8(item.value("text/plain"));
}

} // namespace

class WaylandDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopPorts> m_ports;

private slots:
    void initTestCase() { m_ports = std::make_unique<DesktopPorts>(); }

    void portsMatchTheDesktop() {
        QCOMPARE(m_ports->session.kind, DesktopSession::Kind::wayland);
        QVERIFY(m_ports->session.hasXDisplay);
        QCOMPARE(m_ports->session.compositor,
                 onGnome() ? DesktopSession::Compositor::gnome : DesktopSession::Compositor::wlroots);
        QVERIFY(dynamic_cast<WaylandDesktopInput*>(m_ports->input.get()));
        // Neither desktop's portal has global shortcuts and neither has a keyboard to read: XWayland's
        // keys serve.
        QVERIFY(dynamic_cast<X11KeyboardTap*>(m_ports->keyboardTap.get()));
        QVERIFY(!m_ports->keyboardAccess);
        QVERIFY(dynamic_cast<AtspiActiveApplicationWatcher*>(m_ports->activeApplications.get()));
        if (onGnome()) {
            QVERIFY(dynamic_cast<QtPasteboard*>(m_ports->pasteboard.get()));
            QVERIFY(m_ports->remoteKeyboard);
        } else {
            QVERIFY(dynamic_cast<DataControlPasteboard*>(m_ports->pasteboard.get()));
            QVERIFY(!m_ports->remoteKeyboard);
        }
    }

    // No test desktop has a way to watch the trigger key outside X11 windows; GNOME types once the
    // user allows the portal's request, sway at once through its virtual keyboard.
    void accessibilityRowFollowsTheDesktop() {
        int installs = 0;
        Permissions permissions(*m_ports->permissionProbe, [&] { ++installs; });
        PermissionRowsModel rows({&permissions, {}, nullptr}, PermissionRowsModel::settingsRows());
        const QModelIndex row = rows.index(1);
        QVERIFY(!rows.data(row, PermissionRowsModel::GrantedRole).toBool());
        // XWayland's keys are watched meanwhile.
        QCOMPARE(installs, 1);
        const QString keyProblem = "The dictation key works only in X11 windows here.";
        if (onGnome()) {
            QVERIFY(!permissions.pasteGranted());
            QCOMPARE(rows.data(row, PermissionRowsModel::DetailRole).toString(), keyProblem);
            QVERIFY(m_ports->permissionProbe->accessibilityProblem().isEmpty() == false);
            // "Allow" asks the desktop, and the user allows it in the desktop's own dialog.
            rows.request(1);
            QCOMPARE(m_ports->remoteKeyboard->state(), PortalRemoteDesktop::State::asking);
            QVERIFY(test::allowRemoteDesktop(30000, [](int ms) { QTest::qWait(ms); }));
            QTRY_COMPARE_WITH_TIMEOUT(m_ports->remoteKeyboard->state(), PortalRemoteDesktop::State::started,
                                      10000);
            permissions.refreshPermissions();
        }
        QVERIFY(permissions.pasteGranted());
        QVERIFY(!permissions.accessibilityGranted());
        QCOMPARE(rows.data(row, PermissionRowsModel::DetailRole).toString(), keyProblem);
    }

    void clipboardWithoutFocus() {
        if (onGnome())
            QSKIP(
                "GNOME shares XWayland's clipboard with Wayland windows; the dictation test pastes from it");
        Pasteboard& pasteboard = *m_ports->pasteboard;
        // Another program copies: we read it and the count moves.
        const qint64 before = pasteboard.changeCount();
        run("wl-copy", {"copied elsewhere"});
        QTRY_VERIFY(pasteboard.changeCount() != before);
        QCOMPARE(text(pasteboard.items().value(0)), QString("copied elsewhere"));
        // We copy: another program reads it, and our own change is counted before write() returns.
        PasteboardItem item;
        item.insert("text/plain", "from Talvo");
        pasteboard.write({item});
        const qint64 afterWrite = pasteboard.changeCount();
        QCOMPARE(QString::fromUtf8(run("wl-paste", {"--no-newline"})), QString("from Talvo"));
        QCOMPARE(text(pasteboard.items().value(0)), QString("from Talvo"));
        QCOMPARE(pasteboard.changeCount(), afterWrite);
        // Emptied: other programs find nothing.
        pasteboard.clear();
        QVERIFY(pasteboard.items().isEmpty());
        QVERIFY(run("wl-paste", {"--no-newline"}).isEmpty());
    }
};

int main(int argc, char** argv) {
    // As the program runs in a Wayland session: its windows through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    WaylandDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_waylanddesktop.moc"
