// The placed widgets and the chooser as a screen reader meets them: the program runs as users start it,
// and this test reads every window's buttons, their roles and names, from the accessibility registry.

// GLib headers use "signals" as a field name, which Qt defines as a keyword: include them first.
#include <atspi/atspi.h>

#include "model/AtomicFile.h"
#include "platform/linux/AtspiObjects.h"

#include "talvo/BuildConfig.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using atspi::applicationOf;
using atspi::Ref;
using atspi::takeString;

namespace {

/// "role: name" of every button that shows under `object`, in tree order.
void collect(AtspiAccessible* object, QStringList& out) {
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref child(atspi_accessible_get_child_at_index(object, i, nullptr));
        // What does not show is not read out (a screen reader skips it too).
        if (!child || !atspi::hasState(child.get(), ATSPI_STATE_SHOWING))
            continue;
        const AtspiRole role = atspi_accessible_get_role(child.get(), nullptr);
        if (role == ATSPI_ROLE_PUSH_BUTTON)
            out << takeString(atspi_accessible_get_role_name(child.get(), nullptr)) + QStringLiteral(": ")
                       + takeString(atspi_accessible_get_name(child.get(), nullptr));
        collect(child.get(), out);
    }
}

/// Window title → its buttons, for the application's windows that show.
QMap<QString, QStringList> buttonsByWindow(AtspiAccessible* app) {
    atspi_accessible_clear_cache(app);
    QMap<QString, QStringList> windows;
    const gint count = atspi_accessible_get_child_count(app, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref window(atspi_accessible_get_child_at_index(app, i, nullptr));
        if (!window || !atspi::hasState(window.get(), ATSPI_STATE_SHOWING))
            continue;
        QStringList buttons;
        collect(window.get(), buttons);
        windows.insert(takeString(atspi_accessible_get_name(window.get(), nullptr)), buttons);
    }
    return windows;
}

} // namespace

class WidgetAtspiTest : public QObject {
    Q_OBJECT

    QTemporaryDir xdg;
    QProcess program;
    Ref app;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), xdg.filePath(QStringLiteral("data")));
        return env;
    }

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the test environment's X server");
        QVERIFY2(atspi_init() >= 0, "no accessibility bus");
        atspi_set_timeout(2000, 10000);
        const QString group = xdg.filePath(QStringLiteral("data/") + QString::fromUtf8(build::appGroup));
        QVERIFY(QDir().mkpath(group));
        QVERIFY(writeFileAtomically(group + QStringLiteral("/widget-stats.json"),
                                    R"({"wordsToday":1240,"totalWords":9,"streak":6,"minutesSaved":312,)"
                                    R"("lastWeek":[820,1400,600,0,1900,1100,1240],"updated":800000000})"));
        QVERIFY(QDir().mkpath(xdg.filePath(QStringLiteral("config/Talvo"))));
        QVERIFY(writeFileAtomically(xdg.filePath(QStringLiteral("config/Talvo/widgets.json")),
                                    R"({"widgets":[{"kind":"OrvikToday","x":20,"y":20},)"
                                    R"({"kind":"OrvikQuickRecord","x":210,"y":20},)"
                                    R"({"kind":"OrvikWeek","x":400,"y":20}]})"));
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo-widgets"), {QStringLiteral("--add")});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT((app = applicationOf(program.processId())), 30000);
    }

    void cleanupTestCase() {
        app.reset();
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000))
                program.kill();
        }
    }

    // Every button a user can press carries its own words; the chooser's rows are buttons named after
    // the kind they place, and its previews, which place nothing, are not read out.
    void everyButtonHasItsRoleAndName() {
        const QMap<QString, QStringList> expected{
            {QStringLiteral("Words Today"), {QStringLiteral("push button: Open Talvo, 1,240 words today")}},
            {QStringLiteral("Quick Record"),
             {QStringLiteral("push button: Voice Note"), QStringLiteral("push button: Meeting")}},
            {QStringLiteral("This Week"), {QStringLiteral("push button: Note"), QStringLiteral("push button: Meeting")}},
            {QStringLiteral("Add Widget"),
             {QStringLiteral("push button: Words Today"), QStringLiteral("push button: Quick Record"),
              QStringLiteral("push button: This Week")}},
        };
        QTRY_COMPARE_WITH_TIMEOUT(buttonsByWindow(app.get()), expected, 20000);
    }
};

QTEST_GUILESS_MAIN(WidgetAtspiTest)
#include "tst_widgetatspi.moc"
