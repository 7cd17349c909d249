// The application's side of MCP access: the switches file, the access log, the registration texts, and a
// round trip with the real server program.

#include "model/MCPAccess.h"
#include "model/RegularFile.h"
#include "model/SaveFailures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace talvo;
using Settings = MCPAccess::Settings;

// Lets Settings be held in a QVariant, which the test data columns need.
Q_DECLARE_METATYPE(Settings)

namespace {

// The exact bytes of a switches file with everything on: no spaces, and the members in this fixed
// order. The tests compare the file byte for byte, so a change of order in the writer breaks them.
const QByteArray allOn = R"({"enabled":true,"meetings":true,"notes":true,"files":true,"dictations":true})";

// An empty result can mean an empty file or one that could not be opened.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns nothing because QVERIFY and QCOMPARE leave the function with a plain return when they
// fail.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Gives one log line without its line break. The extra text goes in just before the closing brace,
// so it must begin with a comma. All entries share one date, so their order in a result can only
// come from their position in the file.
QByteArray logEntry(int n, const QByteArray& extra = {}) {
    const QByteArray i = QByteArray::number(n);
    return "{\"date\":\"2025-06-18T14:03:07Z\",\"client\":\"Client " + i + "\",\"tool\":\"tool" + i +
           "\",\"detail\":\"call " + i + '"' + extra + '}';
}

// The summaries of the entries logEntry(from) down to logEntry(to).
QStringList entriesDown(int from, int to) {
    // Both ends are included: entriesDown(120, 71) has 50 entries.
    QStringList out;
    for (int i = from; i >= to; --i)
        out.append(u"tool%1: Client %1 @ 2025-06-18T14:03:07Z | call %1"_qs.arg(i));
    return out;
}

// "tool: client @ date | detail" for each entry.
QStringList summary(const QList<MCPAccess::LogLine>& log) {
    // Dates are turned to UTC first, so entries written with different offsets can be compared as
    // text.
    QStringList out;
    for (const MCPAccess::LogLine& line : log)
        out.append(line.tool + u": "_qs + line.client + u" @ "_qs + line.date.toUTC().toString(Qt::ISODate) +
                   u" | "_qs + line.detail);
    return out;
}

} // namespace

class TestMCPAccess : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;

    QString switchesPath() const { return m_folder + u"/mcp.json"_qs; }
    QString logPath() const { return m_folder + u"/mcp-log.jsonl"_qs; }

private slots:
    // Qt Test runs this before each test function and each data row. Replacing m_dir deletes the
    // previous folder, so no switches or log carry over from one row to the next.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->filePath(u"Talvo"_qs);
        QVERIFY(QDir().mkpath(m_folder));
    }

    // The afterwards column is what must be on disk once the object has been constructed, before
    // any switch is set.
    void switchesFile_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QByteArray>("afterwards");
        QTest::newRow("missing: all on, written") << false << QByteArray() << Settings{} << allOn;
        // The unknown member is dropped and the order becomes the fixed one, while the values are
        // kept. Settings takes its values in the same order as the file: enabled, meetings, notes,
        // files, dictations.
        QTest::newRow("valid: read and rewritten compactly")
            << true
            << QByteArray("{\n  \"dictations\": false,\n  \"files\": true,\n  \"notes\": false,\n  "
                          "\"meetings\": true,\n"
                          "  \"enabled\": true,\n  \"other\": 1\n}")
            << Settings{true, true, false, true, false}
            << QByteArray(
                   R"({"enabled":true,"meetings":true,"notes":false,"files":true,"dictations":false})");
        // A missing member is not filled in with a default. One absent switch turns everything
        // off, and the file keeps its bytes.
        const QByteArray four = R"({"enabled":false,"meetings":true,"notes":true,"files":true})";
        QTest::newRow("four members: all off, untouched") << true << four << Settings::refused() << four;
        const QByteArray text =
            R"({"enabled":"false","meetings":true,"notes":true,"files":true,"dictations":true})";
        // The text "false" is not converted to a boolean, so the whole file is refused and not
        // just this switch.
        QTest::newRow("a string value: all off, untouched") << true << text << Settings::refused() << text;
        QTest::newRow("not JSON: all off, untouched")
            << true << QByteArray("{enabled: false") << Settings::refused() << QByteArray("{enabled: false");
        // An existing empty file is not the same as a missing one: the missing file gives all on
        // and is created, the empty one gives all off and stays empty.
        QTest::newRow("empty file: all off, untouched")
            << true << QByteArray() << Settings::refused() << QByteArray();
    }
    void switchesFile() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(Settings, settings);
        QFETCH(QByteArray, afterwards);
        if (exists)
            writeAll(switchesPath(), content);
        // Constructing the object is enough to read the switches or create their file. The server
        // path doesn't matter here, as nothing starts it.
        MCPAccess access(m_folder, u"/nowhere/talvo-mcp"_qs);
        QCOMPARE(access.settings(), settings);
        QCOMPARE(readAll(switchesPath()), afterwards);

        // Setting the switches writes the file, a damaged one included.
        QSignalSpy changes(&access, &MCPAccess::settingsChanged);
        access.setSettings(Settings{false, true, true, true, true});
        QCOMPARE(
            readAll(switchesPath()),
            QByteArray(R"({"enabled":false,"meetings":true,"notes":true,"files":true,"dictations":true})"));
        // One signal in every row, since the value set here differs from each of the values loaded
        // above.
        QCOMPARE(changes.size(), 1);
    }

    void equalValueIsRewrittenSilently() {
        MCPAccess access(m_folder, u"/nowhere/talvo-mcp"_qs);
        QSignalSpy changes(&access, &MCPAccess::settingsChanged);
        writeAll(switchesPath(), "changed behind our back");
        // Setting the same value still writes the file, which repairs content changed from
        // outside. The signal only reports a change of value, so none is sent.
        access.setSettings(access.settings());
        QCOMPARE(readAll(switchesPath()), allOn);
        QCOMPARE(changes.size(), 0);
    }

    // Switches that cannot be written are kept in effect, told once, and written once they can be.
    void failedSwitchesWriteIsRetried() {
        QString told;
        // Messages are appended, not replaced, so a second report would make the text longer and
        // fail the comparisons below.
        setSaveFailureListener([&told](const QString& change, const QString&) { told += change; });
        setSaveRetryInterval(std::chrono::milliseconds(20));
        // The listener and the interval apply beyond this test, and a failed check returns early,
        // so a scope guard puts them back. It is declared after the string that the listener
        // refers to, so the listener is removed while that string still exists.
        const auto restore = qScopeGuard([] {
            setSaveFailureListener({});
            setSaveRetryInterval(std::chrono::milliseconds(5000));
        });
        MCPAccess access(m_folder, u"/nowhere/talvo-mcp"_qs);
        QVERIFY(QFile::remove(switchesPath()));
        QVERIFY(QDir().mkpath(switchesPath() + u"/blocking"_qs)); // a folder the file cannot replace
        access.setSettings(Settings{false, true, true, true, true});
        // The new switches apply in memory at once although the write has just failed.
        QCOMPARE(access.settings(), (Settings{false, true, true, true, true}));
        QCOMPARE(told, u"Changes to AI app access"_qs);
        // Five times the retry interval, so retries can fail while the folder is still in the way.
        // They must not be reported again.
        QTest::qWait(100);
        QVERIFY(QDir(switchesPath()).removeRecursively());
        // The retry needs a running event loop, which this check provides while it waits for the
        // file to appear.
        QTRY_COMPARE(
            readAll(switchesPath()),
            QByteArray(R"({"enabled":false,"meetings":true,"notes":true,"files":true,"dictations":true})"));
        QCOMPARE(told, u"Changes to AI app access"_qs);
        QVERIFY(!hasUnsavedFiles());
    }

    // A pipe, a device link, a folder or a huge file in place of the switches or the log: read at once,
    // the switches as everything off and left as they are, the log as empty.
    void hostileFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << u"pipe"_qs;
        QTest::newRow("link to /dev/zero") << u"device"_qs;
        QTest::newRow("folder") << u"folder"_qs;
        QTest::newRow("sparse file over the bound") << u"sparse"_qs;
    }
    void hostileFiles() {
        QFETCH(QString, kind);
        // Both files are replaced in the same way, so the constructor meets the first obstacle and
        // reloadLog the second.
        for (const QString& path : {switchesPath(), logPath()}) {
            if (kind == u"pipe") {
                // Opening a pipe for reading normally waits until someone writes to it. Nobody
                // does here, so a plain open would hang the test.
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (kind == u"device") {
                // Reading the device never reaches an end, so a reader that goes on to the end of
                // the file would not return.
                QVERIFY(QFile::link(u"/dev/zero"_qs, path));
            } else if (kind == u"folder") {
                QVERIFY(QDir().mkpath(path));
            } else {
                QFile sparse(path);
                // Resizing sets the length without writing the data: one byte more than the limit
                // for settings files.
                QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(fileLimit::settings + 1));
            }
        }
        QElapsedTimer timer;
        timer.start();
        MCPAccess access(m_folder, u"/nowhere/talvo-mcp"_qs);
        QCOMPARE(access.settings(), Settings::refused());
        access.reloadLog();
        QVERIFY(access.log().isEmpty());
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // exists() follows a link to its target, so a link itself is accepted as well.
        QVERIFY(QFileInfo(switchesPath()).exists() || QFileInfo(switchesPath()).isSymLink());
    }

    void log_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected"); // summaries, newest first
        QByteArray many;
        for (int i = 1; i <= 120; ++i)
            many += logEntry(i) + '\n';
        QTest::newRow("120 lines: the newest 50, last line first") << many << entriesDown(120, 71);

        QByteArray blanks;
        for (int i = 1; i <= 60; ++i)
            blanks += logEntry(i) + "\n\n";
        // With the blank lines there are 120 lines. Taking the last 50 of those would leave about
        // 25 entries instead of 50.
        QTest::newRow("blank lines don't count") << blanks << entriesDown(60, 11);

        QTest::newRow("fractional seconds are cut")
            << QByteArray(R"({"date":"2025-06-18T14:03:07.250Z","client":"A","tool":"t","detail":"d"})"
                          "\n")
            << QStringList{u"t: A @ 2025-06-18T14:03:07Z | d"_qs};
        // 16:03:07 at two hours ahead is 14:03:07 UTC. The second line has no date or detail, yet
        // it comes first because the order follows the file and not the dates.
        QTest::newRow("offset date read, missing date the distant past")
            << QByteArray(R"({"date":"2025-06-18T16:03:07+02:00","client":"A","tool":"t","detail":"d"})"
                          "\n"
                          R"({"client":"B","tool":"u"})"
                          "\n")
            << QStringList{u"u: B @ 0001-01-01T00:00:00Z | "_qs, u"t: A @ 2025-06-18T14:03:07Z | d"_qs};
        // This content has no closing line break, so the last line must be read without one.
        QTest::newRow("no client: AI app")
            << QByteArray(R"({"date":"2025-06-18T14:03:07Z","tool":"t","detail":"d"})")
            << QStringList{u"t: AI app @ 2025-06-18T14:03:07Z | d"_qs};

        QByteArray numeric;
        for (int i = 1; i <= 55; ++i)
            numeric += (i == 55 ? logEntry(i, R"(,"count":3)") : logEntry(i)) + '\n';
        numeric += "not json\n[1,2]\n";
        QTest::newRow("bad lines skipped, not replaced by older ones") << numeric << entriesDown(54, 8);
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void log() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        writeAll(logPath(), content);
        MCPAccess access(m_folder, u"/nowhere/talvo-mcp"_qs);
        // The constructor doesn't read the log; entries appear only after reloadLog.
        QVERIFY(access.log().isEmpty());
        access.reloadLog();
        QCOMPARE(summary(access.log()), expected);
    }

    void logTailOfALargeFile() {
        // 20 MB of one old, unreadable line, then the calls: only the tail is read.
        QFile file(logPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(20 * 1024 * 1024, 'x') + '\n');
        for (int i = 1; i <= 70; ++i)
            file.write(logEntry(i) + '\n');
        // Closing writes out what is still buffered, so the reader finds all 70 entries. The
        // newest 50 of them are 70 down to 21.
        file.close();
        MCPAccess access(m_folder, u"/nowhere/talvo-mcp"_qs);
        access.reloadLog();
        QCOMPARE(access.log().size(), 50);
        QCOMPARE(access.log().first().tool, u"tool70"_qs);
        QCOMPARE(access.log().last().tool, u"tool21"_qs);
    }

    void clearLog() {
        MCPAccess access(m_folder, u"/nowhere/talvo-mcp"_qs);
        access.clearLog(); // no file: nothing to complain about
        QVERIFY(access.log().isEmpty());
        writeAll(logPath(), logEntry(1) + '\n');
        access.reloadLog();
        QCOMPARE(access.log().size(), 1);
        // The spy is attached after the log was loaded, so it counts only the signal from
        // clearing.
        QSignalSpy changes(&access, &MCPAccess::logChanged);
        access.clearLog();
        QVERIFY(access.log().isEmpty());
        QVERIFY(!QFile::exists(logPath()));
        QCOMPARE(changes.size(), 1);
    }

    void serverBundled_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("executable");
        QTest::newRow("missing") << false << false;
        QTest::newRow("not executable") << true << false;
        QTest::newRow("executable") << true << true;
    }
    void serverBundled() {
        QFETCH(bool, exists);
        QFETCH(bool, executable);
        const QString path = m_dir->filePath(u"talvo-mcp"_qs);
        if (exists) {
            writeAll(path, "#!/bin/sh\n");
            QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
            if (executable)
                mode |= QFile::ExeOwner;
            QVERIFY(QFile::setPermissions(path, mode));
        }
        QCOMPARE(MCPAccess(m_folder, path).isServerBundled(), exists && executable);
    }

    // The folder names hold characters that a shell or JSON treats specially, so both texts must
    // quote or escape the path correctly.
    void registrationTexts_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << u"bin"_qs;
        QTest::newRow("space and double quote") << u"My \"odd\" apps"_qs;
        QTest::newRow("single quote, backslash, dollar") << u"it's \\ $HOME `x`"_qs;
    }
    void registrationTexts() {
        QFETCH(QString, folder);
        // Nothing is created at this path: the texts are built from the path alone and don't need
        // the program to exist.
        const QString server = m_dir->filePath(folder + u"/talvo-mcp"_qs);
        MCPAccess access(m_folder, server);

        // The command, run by a shell, hands the path to the tool as one argument.
        const QString bin = m_dir->filePath(u"stubs"_qs);
        QVERIFY(QDir().mkpath(bin));
        writeAll(bin + u"/claude"_qs, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
        QVERIFY(QFile::setPermissions(bin + u"/claude"_qs, QFile::ReadOwner | QFile::ExeOwner));
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The folder of stubs goes first in the search path, so the stub is found before an
        // installed claude.
        env.insert(u"PATH"_qs, bin + u":"_qs + env.value(u"PATH"_qs));
        shell.setProcessEnvironment(env);
        shell.start(u"sh"_qs, {u"-c"_qs, access.cliRegistrationCommand()});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()),
                 u"mcp\nadd\ntalvo\n--\n"_qs + server + u'\n');
        QVERIFY(access.cliRegistrationCommand().startsWith(u"claude mcp add talvo -- "_qs));

        // The snippet is JSON that names the path, laid out in five lines.
        const QString snippet = access.jsonRegistrationSnippet();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(snippet.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Parsing the snippet undoes the escaping, so the result must be the original path, quotes
        // and backslashes included.
        QCOMPARE(doc.object()[u"mcpServers"][u"talvo"][u"command"].toString(), server);
        const QStringList lines = snippet.split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], u"{"_qs);
        QCOMPARE(lines[1], u"  \"mcpServers\": {"_qs);
        // Only the start and end of this line are compared, as the path between them is escaped
        // differently in each row.
        QVERIFY(lines[2].startsWith(u"    \"talvo\": { \"command\": \""_qs));
        QVERIFY(lines[2].endsWith(u"\" }"_qs));
        QCOMPARE(lines[3], u"  }"_qs);
        QCOMPARE(lines[4], u"}"_qs);
    }

    void plainPathSnippetExactly() {
        MCPAccess access(m_folder, u"/usr/lib/talvo/talvo-mcp"_qs);
        QCOMPARE(
            access.jsonRegistrationSnippet(),
            u"{\n  \"mcpServers\": {\n    \"talvo\": { \"command\": \"/usr/lib/talvo/talvo-mcp\" }\n  }\n}"_qs);
        // The path is put in single quotes even when it has no special characters.
        QCOMPARE(access.cliRegistrationCommand(), u"claude mcp add talvo -- '/usr/lib/talvo/talvo-mcp'"_qs);
    }

    void roundTripWithTheServer() {
        const QString server = QStringLiteral(TALVO_BINARY_DIR "/bin/talvo-mcp");
        MCPAccess access(m_folder, server);
        QVERIFY(access.isServerBundled());

        // Runs a new server process for one tool call and returns its last line of output, which
        // is the reply to that call. If the server doesn't start or finish, the empty object has
        // no id, so the id check after the call fails.
        const auto call = [&](int id) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Makes the server use the same switches and log as this test: its data folder is the
            // Talvo folder inside the temporary directory.
            env.insert(u"XDG_DATA_HOME"_qs, m_dir->path());
            p.setProcessEnvironment(env);
            p.start(server);
            if (!p.waitForStarted())
                return QJsonObject();
            p.write(R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"Round Trip"}}})"
                    "\n");
            p.write(R"({"id":)" + QByteArray::number(id) +
                    R"(,"method":"tools/call","params":{"name":"list_recent","arguments":{}}})"
                    "\n");
            // Closing the input tells the server that no more requests follow, so it can finish
            // and the wait below can end.
            p.closeWriteChannel();
            if (!p.waitForFinished(30000))
                return QJsonObject();
            const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
            return QJsonDocument::fromJson(lines.last()).object();
        };

        // The switches are on disk before the server starts, and that file is how the refusal
        // reaches the other process.
        access.setSettings(Settings{false, true, true, true, true});
        const QJsonObject refused = call(2);
        QCOMPARE(refused[u"id"].toInt(), 2);
        QVERIFY(refused[u"result"][u"isError"].toBool());
        access.reloadLog();
        QVERIFY(access.log().isEmpty()); // a refused call is not logged

        access.setSettings(Settings{});
        const QJsonObject answered = call(3);
        QCOMPARE(answered[u"id"].toInt(), 3);
        QVERIFY(!answered[u"result"][u"isError"].toBool());
        QVERIFY(access.log().isEmpty()); // nothing shows before the log is read again
        access.reloadLog();
        QCOMPARE(access.log().size(), 1);
        QCOMPARE(access.log().first().client, u"Round Trip"_qs);
        QCOMPARE(access.log().first().tool, u"list_recent"_qs);
        // The server stamps the entry with its own clock reading, so the check allows ten minutes
        // either way.
        QVERIFY(qAbs(access.log().first().date.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    }
};

QTEST_GUILESS_MAIN(TestMCPAccess)
#include "tst_mcpaccess.moc"
