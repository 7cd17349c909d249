// The installed programs' command lines as a person meets them in a terminal: --help and --version
// answer on standard output without a display or a session bus, and a wrong argument gets the usage.

#include "app/launch/CommandNames.h"
#include "app/launch/LauncherManual.h"
#include "mcp/McpManual.h"
#include "widgets/WidgetsManual.h"

#include <QProcess>
#include <QTest>

using namespace talvo;

// Runs the built programs as child processes and compares both output streams and the exit code
// exactly with texts made in this process from the manuals.
class TestCommandLine : public QObject {
    Q_OBJECT

    static QString program(const QString& name) { return QStringLiteral(TALVO_BINARY_DIR "/bin/") + name; }

    // Both talvo and talvo-app end up at the launcher's manual, as would a name not handled here.
    static ProgramManual manualOf(const QString& name) {
        if (name == u"talvo-mcp"_qs)
            return mcpManual();
        if (name == u"talvo-widgets"_qs)
            return widgetsManual();
        return launcherManual();
    }

private slots:
    // In the out and err columns "help", "version" and "usage" are keywords that arguments()
    // replaces with the manual's text. Other texts are compared literally, and an empty one means
    // that the stream must stay silent.
    void arguments_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("status");
        for (const QString& name : {u"talvo"_qs, u"talvo-app"_qs, u"talvo-mcp"_qs, u"talvo-widgets"_qs}) {
            QTest::addRow("%s --help", qPrintable(name))
                << name << QStringList{u"--help"_qs} << u"help"_qs << QString() << 0;
            QTest::addRow("%s --version", qPrintable(name))
                << name << QStringList{u"--version"_qs} << u"version"_qs << QString() << 0;
        }
        QTest::newRow("talvo: unknown option")
            << u"talvo"_qs << QStringList{u"--verbose"_qs} << QString() << u"usage"_qs << 2;
        // The names come from launchActionNames(), so this row follows a change of the action
        // list.
        QTest::newRow("talvo: unknown action")
            << u"talvo"_qs << QStringList{u"--action"_qs, u"fly"_qs} << QString()
            << u"talvo: unknown action: fly (one of: %1)"_qs.arg(launchActionNames().join(u", "_qs)) << 2;
        QTest::newRow("talvo-widgets: unknown option")
            << u"talvo-widgets"_qs << QStringList{u"--bogus"_qs} << QString() << u"usage"_qs << 2;
        QTest::newRow("talvo-widgets: help after --add")
            << u"talvo-widgets"_qs << QStringList{u"--add"_qs, u"--help"_qs} << QString() << u"usage"_qs << 2;
        // Its clients start it with arguments of their own; it serves as ever (its input is empty here).
        QTest::newRow("talvo-mcp: other arguments are ignored")
            << u"talvo-mcp"_qs << QStringList{u"--bogus"_qs, u"--help"_qs} << QString() << QString() << 0;
    }
    void arguments() {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, status);
        const ProgramManual manual = manualOf(name);
        if (out == u"help"_qs)
            out = helpText(manual);
        else if (out == u"version"_qs)
            out = versionText(manual);
        if (err == u"usage"_qs)
            err = usageLine(manual);
        // The expected error texts carry no line break, so it is added here, but not to an empty
        // one, which would then no longer match a silent program. Help and version texts are
        // compared as they come.
        if (!err.isEmpty())
            err += u'\n';

        QTemporaryDir home;
        QProcess process;
        // Starts out empty rather than as a copy of this process's environment, so the child gets
        // no display and no session bus address.
        QProcessEnvironment env;
        env.insert(u"PATH"_qs, u"/usr/bin:/bin"_qs);
        env.insert(u"HOME"_qs, home.path());
        env.insert(u"XDG_DATA_HOME"_qs, home.path());
        env.insert(u"LANG"_qs, u"C.UTF-8"_qs);
        process.setProcessEnvironment(env);
        process.start(program(name), arguments);
        QVERIFY(process.waitForStarted());
        // Ends the child's standard input. A program that serves until its input ends, as
        // talvo-mcp does in the last row, would otherwise run into the timeout below.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Compared before the exit code, so a failing row shows what the program complained about
        // and not just a number.
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), out);
        QCOMPARE(process.exitCode(), status);
    }

    // Every argument form, every action of --action and every link, one line each.
    void theLaunchersHelpListsEverything() {
        const QString help = helpText(launcherManual());
        const QStringList lines = help.split(u'\n');
        // Counts the lines that list a term: two spaces, the term, two more spaces. The trailing
        // pair keeps "--action" from matching the line of "--action NAME".
        const auto count = [&](const QString& term) {
            return std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(u"  "_qs + term + u"  "_qs);
            });
        };
        QStringList terms{u"(no argument)"_qs, u"talvo:URL…"_qs, u"--transcribe FILE…"_qs,
                          u"--action NAME"_qs, u"--help"_qs,     u"--version"_qs};
        terms += launchActionNames();
        for (const char* link :
             {"note", "meeting", "stop", "dictate", "history", "transcribe?url=LINK", "ask", "open"})
            terms << u"talvo://"_qs + QLatin1String(link);
        // A count of 0 means the term was left out, 2 that it is listed twice. The help text is
        // part of the failure message.
        for (const QString& term : terms)
            QVERIFY2(count(term) == 1, qPrintable(term + u"\n---\n"_qs + help));
        QVERIFY(help.startsWith(
            u"usage: talvo [talvo:URL… | --transcribe FILE… | --action NAME | --help | --version]\n"_qs));
    }
};

// The test itself gets no GUI application either, so it runs without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
