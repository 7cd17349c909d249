// The widgets program's windows on a real X server with a window manager: their states, a rewritten
// statistics file reaching every widget, a button's URL reaching the desktop's handler, and placements
// and the autostart entry surviving a restart.

#include "fakes/ManualClock.h"
#include "platform/linux/X11DesktopWidgetWindow.h"
#include "widgets/StatsSource.h"
#include "widgets/WidgetHost.h"

#include "model/AtomicFile.h"

#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

namespace {

const QString group = QStringLiteral("K7W2Q9XN5B.talvo.shared");

QByteArray record(qint64 words) {
    return QStringLiteral(R"({"wordsToday":%1,"totalWords":1,"streak":1,"minutesSaved":1,"lastWeek":[%1],"updated":5})")
        .arg(words)
        .toUtf8();
}

/// What xprop prints for the property `name` of `window` (its "-id" or "-root").
QString readProperty(const QStringList& window, const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), window + QStringList{QString::fromLatin1(name)});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

QString netWmState(QWindow& window) {
    return readProperty({QStringLiteral("-id"), QString::number(window.winId())}, "_NET_WM_STATE");
}

QString netWmDesktop(QWindow& window) {
    return readProperty({QStringLiteral("-id"), QString::number(window.winId())}, "_NET_WM_DESKTOP");
}

/// The names of the windows on the screen, as the X server lists them.
QString topLevelTitles() {
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished(5000);
    return QString::fromUtf8(tree.readAllStandardOutput());
}

qint64 wordsShown(QQuickView* window) {
    auto* view = window->rootObject() ? window->rootObject()->property("view").value<WidgetView*>() : nullptr;
    return view ? view->stats().wordsToday : -1;
}

} // namespace

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls << url; }
};

class WidgetWindowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    ManualClock clock;

    WidgetHost::Options options() {
        WidgetHost::Options o;
        o.placementsPath = home.path() + QStringLiteral("/config/Talvo/widgets.json");
        o.autostartFolder = home.path() + QStringLiteral("/config/autostart");
        o.program = QStringLiteral("/opt/talvo/bin/talvo-widgets");
        o.opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
        o.decorate = [](QWindow& window) { markAsDesktopWidget(window); };
        return o;
    }

private slots:
    void placedWidgetsLiveOnTheDesktop() {
        QVERIFY(QDir().mkpath(home.path() + u'/' + group));
        const QString stats = home.path() + u'/' + group + QStringLiteral("/widget-stats.json");
        QVERIFY(writeFileAtomically(stats, record(10)));
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        StatsSource source(file, clock, QDBusConnection(QString()));
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("talvo"), &catcher, "handle");

        const bool stickySupported =
            readProperty({QStringLiteral("-root")}, "_NET_SUPPORTED").contains(u"_NET_WM_STATE_STICKY");
        QList<QPoint> positions;
        {
            WidgetHost host(options(), source, clock);
            host.start(false);
            // Nothing placed yet: the chooser opens; choosing places each kind at a free spot.
            QVERIFY(host.chooser() && host.chooser()->isVisible());
            for (const char* kind : {"OrvikToday", "OrvikQuickRecord", "OrvikWeek"})
                host.place(QString::fromLatin1(kind));
            QCOMPARE(host.windows().size(), 3);
            QVERIFY(QFileInfo::exists(options().autostartFolder + QStringLiteral("/talvo-widgets.desktop")));
            for (QQuickView* w : host.windows()) {
                QVERIFY(QTest::qWaitForWindowExposed(w));
                QTRY_VERIFY_WITH_TIMEOUT(netWmState(*w).contains(u"_NET_WM_STATE_BELOW"), 3000);
                QVERIFY(netWmState(*w).contains(u"_NET_WM_STATE_SKIP_TASKBAR"));
                QVERIFY(netWmState(*w).contains(u"_NET_WM_STATE_SKIP_PAGER"));
                // On every workspace: the desktop 0xFFFFFFFF, and the sticky state where the window manager
                // has one (openbox has not).
                QTRY_VERIFY_WITH_TIMEOUT(netWmDesktop(*w).contains(u"= 4294967295"), 3000);
                if (stickySupported)
                    QVERIFY(netWmState(*w).contains(u"_NET_WM_STATE_STICKY"));
                positions << w->position();
                QCOMPARE(wordsShown(w), 10);
            }
            // No two widgets overlap.
            QVERIFY(!host.windows()[0]->geometry().intersects(host.windows()[1]->geometry()));
            QVERIFY(!host.windows()[1]->geometry().intersects(host.windows()[2]->geometry()));

            QVERIFY(writeFileAtomically(stats, record(777)));
            for (QQuickView* w : host.windows())
                QTRY_COMPARE_WITH_TIMEOUT(wordsShown(w), 777, 1000);

            // The Quick Record widget's upper button is "Voice Note".
            QTest::mouseClick(host.windows()[1], Qt::LeftButton, {}, QPoint(85, 50));
            QTRY_COMPARE(catcher.urls, QList<QUrl>{QUrl("talvo://note")});
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("talvo"));

        // A restart shows the same widgets where they were, without the chooser.
        WidgetHost again(options(), source, clock);
        again.start(false);
        QVERIFY(!again.chooser());
        QCOMPARE(again.windows().size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(again.windows()[i]->position(), positions[i]);
        QVERIFY(QFileInfo::exists(options().autostartFolder + QStringLiteral("/talvo-widgets.desktop")));
    }

    // What the desktop entry's action and the settings do: `talvo-widgets --add`. The running program
    // opens its chooser; the second start hands the request over and ends at once.
    void aSecondStartOpensTheChooserOfTheFirst() {
        QTemporaryDir xdg;
        QVERIFY(QDir().mkpath(xdg.filePath(QStringLiteral("config/Talvo"))));
        QVERIFY(writeFileAtomically(xdg.filePath(QStringLiteral("config/Talvo/widgets.json")),
                                    R"({"widgets":[{"kind":"OrvikToday","x":40,"y":40}]})"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), xdg.filePath(QStringLiteral("data")));
        const QString program = QStringLiteral(TALVO_BINARY_DIR "/bin/talvo-widgets");
        const QString service = QStringLiteral("app.talvo.Talvo.Widgets");
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus && !bus->isServiceRegistered(service));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(service), 10000);
        // One widget is placed, so no chooser yet.
        QTest::qWait(300);
        QVERIFY(!topLevelTitles().contains(u"Add Widget"));

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {QStringLiteral("--add")});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(topLevelTitles().contains(u"Add Widget"), 5000);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(5000));
    }

    void aDamagedPlacementFileIsKeptAside() {
        QTemporaryDir dir;
        WidgetHost::Options o = options();
        o.placementsPath = dir.path() + QStringLiteral("/widgets.json");
        QVERIFY(writeFileAtomically(o.placementsPath, "{\"widgets\":[{\"kind\":\"OrvikToday\""));
        const SharedStatsFile file([] { return std::optional<QString>(group); }, home.path());
        StatsSource source(file, clock, QDBusConnection(QString()));
        WidgetHost host(o, source, clock);
        host.start(false);
        QVERIFY(host.chooser() && host.chooser()->isVisible());
        QCOMPARE(host.windows().size(), 0);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("widgets.json.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(!QFileInfo::exists(o.placementsPath));
    }
};

QTEST_MAIN(WidgetWindowsTest)
#include "tst_widgetwindows.moc"
