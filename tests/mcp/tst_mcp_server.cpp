/*
 * Tests the JSON-RPC server at two levels. Most cases hand single lines to a McpServer object on a
 * fresh library and compare its answers as parsed JSON. The rest start the built talvo-mcp program
 * and talk to it through pipes, to cover what the object alone cannot show: line splitting, the
 * end of input, overlong lines and a reader that disappears. The access log in the library folder
 * serves as a second witness of which calls were carried out.
 */
#include "mcp/LibraryFixture.h"

#include "mcp/McpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace talvo;
using namespace talvo::test;

namespace {

// Comparing parsed values makes the order of members and the spacing irrelevant. Anything but a
// JSON object gives Undefined, and two Undefined values are equal, so a mistyped expected text
// could match a broken answer.
QJsonValue parsed(const QByteArray& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(QJsonValue::Undefined);
}

// The id and the result are pasted in as raw JSON, so a string id must bring its own quotes:
// ok("\"abc\"", "{}").
QByteArray ok(const char* id, const char* result) {
    return QByteArray("{\"jsonrpc\":\"2.0\",\"id\":") + id + ",\"result\":" + result + "}";
}

// The message is inserted without escaping, so it must not contain quotes or backslashes.
QByteArray error(const char* id, int code, const char* message) {
    return QByteArray("{\"jsonrpc\":\"2.0\",\"id\":") + id +
           ",\"error\":{\"code\":" + QByteArray::number(code) + ",\"message\":\"" + message + "\"}}";
}

// A tool that fails still answers with a JSON-RPC result; the failure shows only in isError. The
// error helper above is for faults in the protocol itself.
QByteArray toolText(const char* id, const char* text, bool isError) {
    return ok(id, QByteArray("{\"content\":[{\"type\":\"text\",\"text\":\"") + text +
                      "\"}],\"isError\":" + (isError ? "true" : "false") + "}");
}

// This is the result that answers an initialize request, with %1 standing for the protocol
// version.
const char* const initializeRequest =
    "{\"capabilities\":{\"tools\":{\"listChanged\":false}},\"serverInfo\":{\"name\":\"talvo\",\"title\":"
    "\"Talvo\","
    "\"version\":\"1.0\"},\"instructions\":\"Read-only access to the user's Talvo library: meetings (with "
    "speakers), voice notes, transcribed files and dictations. Use search_library first, then get_item for "
    "details.\",\"protocolVersion\":\"%1\"}";

QByteArray initializeResult(const char* version) {
    return QString::fromLatin1(initializeRequest).arg(QLatin1String(version)).toUtf8();
}

QString serverPath() {
    // The macro must expand to a string literal, because it is joined to the rest of the path at
    // compile time. The program has to be built before these tests run.
    return QStringLiteral(TALVO_BINARY_DIR "/bin/talvo-mcp");
}

} // namespace

class TestMcpServer : public QObject {
    Q_OBJECT
private slots:
    // Lines in, answers out: each input line gives the listed answer, or none when it is empty.
    void protocol_data() {
        // The two lists are paired by index, so a row needs one answer for each line, with ""
        // where silence is expected.
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArrayList>("answers");
        using L = QByteArrayList;
        QTest::newRow("numeric id echoed")
            << L{"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}"} << L{ok("1", "{}")};
        QTest::newRow("string id echoed")
            << L{"{\"id\":\"abc\",\"method\":\"ping\"}"} << L{ok("\"abc\"", "{}")};
        QTest::newRow("null id echoed") << L{"{\"id\":null,\"method\":\"ping\"}"} << L{ok("null", "{}")};
        QTest::newRow("object id echoed")
            << L{"{\"id\":{\"n\":[1]},\"method\":\"ping\"}"} << L{ok("{\"n\":[1]}", "{}")};
        // This is 2^53 + 1, which a double cannot hold: passed through one, it would come back as
        // 9007199254740992.
        QTest::newRow("large integer id exact")
            << L{"{\"id\":9007199254740993,\"method\":\"ping\"}"} << L{ok("9007199254740993", "{}")};
        QTest::newRow("ping without id: silent") << L{"{\"method\":\"ping\"}"} << L{""};
        // A missing id makes it a notification, which gets no answer even if its method is
        // unknown.
        QTest::newRow("notification of any name: silent")
            << L{"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}"} << L{""};
        QTest::newRow("jsonrpc member not checked")
            << L{"{\"jsonrpc\":\"1.0\",\"id\":2,\"method\":\"ping\"}"} << L{ok("2", "{}")};
        QTest::newRow("unknown method") << L{"{\"id\":7,\"method\":\"resources/list\"}"}
                                        << L{error("7", -32601, "Method not found: resources/list")};
        QTest::newRow("method names are case-sensitive")
            << L{"{\"id\":7,\"method\":\"Ping\"}"} << L{error("7", -32601, "Method not found: Ping")};
        // No id can be read from a broken line, so the answer carries null. The second line shows
        // that the server goes on working afterwards.
        QTest::newRow("not JSON, then a request") << L{"{not json", "{\"id\":1,\"method\":\"ping\"}"}
                                                  << L{error("null", -32700, "Parse error"), ok("1", "{}")};
        QTest::newRow("bare number") << L{"42"} << L{error("null", -32700, "Parse error")};
        // The byte 0xff cannot occur in valid UTF-8, so the line is refused as a whole, although
        // its id looks readable.
        QTest::newRow("invalid UTF-8")
            << L{"{\"id\":1,\"method\":\"p\xff\"}"} << L{error("null", -32700, "Parse error")};
        // An array gets no answer, not even for the valid request inside it, whereas the bare
        // number above is answered with a parse error.
        QTest::newRow("array: silent") << L{"[{\"id\":1,\"method\":\"ping\"}]"} << L{""};
        QTest::newRow("empty object: silent") << L{"{}"} << L{""};
        // The line is valid JSON with a usable id, so the error echoes that id and has a different
        // code from a parse error.
        QTest::newRow("numeric method with id")
            << L{"{\"id\":3,\"method\":5}", "{\"id\":4,\"method\":\"ping\"}"}
            << L{error("3", -32600, "Invalid Request"), ok("4", "{}")};
        QTest::newRow("numeric method without id: silent") << L{"{\"method\":5}"} << L{""};
        QTest::newRow("empty line: silent") << L{""} << L{""};
        // Only a line of length zero is skipped. Blanks are handed to the parser and fail there.
        QTest::newRow("line of blanks") << L{"   "} << L{error("null", -32700, "Parse error")};
        QTest::newRow("initialize with a supported version")
            << L{"{\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-03-26\"}}"}
            << L{ok("1", initializeResult("2025-03-26"))};
        QTest::newRow("initialize with the oldest supported version")
            << L{"{\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2024-11-05\"}}"}
            << L{ok("1", initializeResult("2024-11-05"))};
        // An unknown version is not an error: the server answers with 2025-06-18 and leaves the
        // decision to the client. A version of the wrong type and missing params lead to the same
        // answer.
        QTest::newRow("initialize with an unknown version gets ours")
            << L{"{\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2099-01-01\"}}"}
            << L{ok("1", initializeResult("2025-06-18"))};
        QTest::newRow("initialize with a numeric version")
            << L{"{\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":3}}"}
            << L{ok("1", initializeResult("2025-06-18"))};
        QTest::newRow("initialize without params")
            << L{"{\"id\":1,\"method\":\"initialize\"}"} << L{ok("1", initializeResult("2025-06-18"))};
        QTest::newRow("initialize as notification: silent") << L{"{\"method\":\"initialize\"}"} << L{""};
        QTest::newRow("get_item without arguments")
            << L{"{\"id\":5,\"method\":\"tools/call\",\"params\":{\"name\":\"get_item\"}}"}
            << L{toolText("5", "id is required", true)};
        // A missing name is treated as an empty one, which is why the expected text ends in a
        // space.
        QTest::newRow("tools/call without a name")
            << L{"{\"id\":5,\"method\":\"tools/call\",\"params\":{\"arguments\":{}}}"}
            << L{toolText("5", "Unknown tool ", true)};
        // Arguments of the wrong type count as absent, so the message is the same as with no
        // arguments at all.
        QTest::newRow("arguments not an object")
            << L{"{\"id\":5,\"method\":\"tools/call\",\"params\":{\"name\":\"get_item\",\"arguments\":[1]}}"}
            << L{toolText("5", "id is required", true)};
        QTest::newRow("params not an object") << L{"{\"id\":5,\"method\":\"tools/call\",\"params\":\"x\"}"}
                                              << L{toolText("5", "Unknown tool ", true)};
        QTest::newRow("tools/call without id: silent")
            << L{"{\"method\":\"tools/call\",\"params\":{\"name\":\"open_tasks\"}}"} << L{""};
        QTest::newRow("a tool result")
            << L{"{\"id\":6,\"method\":\"tools/call\",\"params\":{\"name\":\"open_tasks\"}}"}
            << L{toolText("6", "No open tasks.", false)};
    }
    void protocol() {
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArrayList, answers);
        LibraryFixture lib;
        // Language and time zone are fixed, so the answers do not depend on the machine's
        // settings.
        McpServer server(lib.folder(), {u"en_US"_qs, u"UTC"_qs, {}});
        // One server handles all lines of a row, so a later line also shows whether an earlier one
        // left it in order.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray out = server.handleLine(lines[i]);
            // Silence means no bytes at all. A lone line feed would already be a wrong answer.
            if (answers[i].isEmpty()) {
                QCOMPARE(out, QByteArray());
                continue;
            }
            // The line feed is what separates messages on the pipe, so an answer must end in one
            // and contain no other.
            QVERIFY2(out.endsWith('\n') && out.count('\n') == 1, out.constData());
            QCOMPARE(parsed(out.chopped(1)), parsed(answers[i]));
        }
        // Only "tools/call" requests with an id ever reach the log.
        const bool called = QByteArray(QTest::currentDataTag()) == "a tool result";
        QCOMPARE(lib.logLines().size(), called ? 1 : 0);
    }

    void toolTable() {
        LibraryFixture lib;
        McpServer server(lib.folder());
        // The whole table is pinned, descriptions included, so any change of wording in the server
        // must be repeated here. The blanks between members are only for reading and vanish in
        // parsing.
        const QByteArray expected =
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"tools\":["
            " {\"name\":\"search_library\",\"description\":\"Search the user's Talvo library (meetings, "
            "voice notes, transcribed files and dictations) by keywords. Returns matching items with ids and "
            "the passage around the match.\","
            "  \"inputSchema\":{\"type\":\"object\",\"properties\":{"
            "   \"query\":{\"type\":\"string\",\"description\":\"Words to look for, e.g. a name, topic or "
            "decision.\"},"
            "   "
            "\"kind\":{\"type\":\"string\",\"enum\":[\"any\",\"meeting\",\"note\",\"file\",\"dictation\"],"
            "\"description\":\"Limit to one kind (default any).\"},"
            "   \"limit\":{\"type\":\"integer\",\"description\":\"Maximum results (default 8, max "
            "25).\"}},\"required\":[\"query\"]}},"
            " {\"name\":\"list_recent\",\"description\":\"List the most recent meetings, voice notes, files "
            "or dictations with their ids, dates and one-line summaries.\","
            "  \"inputSchema\":{\"type\":\"object\",\"properties\":{"
            "   "
            "\"kind\":{\"type\":\"string\",\"enum\":[\"any\",\"meeting\",\"note\",\"file\",\"dictation\"]},"
            "   \"limit\":{\"type\":\"integer\",\"description\":\"Default 10, max 50.\"}}}},"
            " {\"name\":\"get_item\",\"description\":\"Get one meeting, voice note or file by id: summary, "
            "note, highlights, tasks and (optionally) the full timestamped transcript with speakers.\","
            "  \"inputSchema\":{\"type\":\"object\",\"properties\":{\"id\":{\"type\":\"string\"},"
            "   \"include_transcript\":{\"type\":\"boolean\",\"description\":\"Default "
            "true.\"}},\"required\":[\"id\"]}},"
            " {\"name\":\"open_tasks\",\"description\":\"List unfinished tasks from meetings and voice "
            "notes, newest first, with the item they came from.\","
            "  \"inputSchema\":{\"type\":\"object\",\"properties\":{\"limit\":{\"type\":\"integer\"}}}}]}}";
        const QByteArray out = server.handleLine("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}");
        QCOMPARE(parsed(out), parsed(expected));
        // If the expected text were not valid JSON, it would parse to Undefined and could equal an
        // equally broken answer. This makes sure that a real object was compared.
        QVERIFY(!parsed(expected).isUndefined());
    }

    // The client's name goes into the log; only a string clientInfo.name changes it.
    void clientName_data() {
        QTest::addColumn<QByteArrayList>("initializes");
        QTest::addColumn<QString>("client");
        using L = QByteArrayList;
        // With no initialize before the call, the log gets the default name.
        QTest::newRow("fresh process") << L{} << u"AI app"_qs;
        QTest::newRow("named by a request")
            << L{"{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"Claude\"}}}"}
            << u"Claude"_qs;
        // Without an id there is no answer, but the name is still taken over.
        QTest::newRow("named by a notification")
            << L{"{\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"Cursor\"}}}"}
            << u"Cursor"_qs;
        // An empty string is still a string, so it replaces the default instead of being ignored.
        QTest::newRow("empty name counts")
            << L{"{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"\"}}}"}
            << QString();
        // Neither a number as the name nor a plain string as clientInfo resets the name, so "A"
        // from the first line survives both.
        QTest::newRow("no string name keeps the old one")
            << L{"{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"A\"}}}",
                 "{\"id\":2,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":7}}}",
                 "{\"id\":3,\"method\":\"initialize\",\"params\":{\"clientInfo\":\"B\"}}"}
            << u"A"_qs;
        QTest::newRow("a later initialize replaces it")
            << L{"{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"A\"}}}",
                 "{\"id\":2,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"B\"}}}"}
            << u"B"_qs;
    }
    void clientName() {
        QFETCH(QByteArrayList, initializes);
        QFETCH(QString, client);
        LibraryFixture lib;
        McpServer server(lib.folder());
        for (const QByteArray& line : initializes)
            server.handleLine(line);
        // The name is visible only in the log, and only a tool call writes there. On an empty
        // library list_recent still succeeds, so exactly one line appears.
        server.handleLine("{\"id\":9,\"method\":\"tools/call\",\"params\":{\"name\":\"list_recent\"}}");
        const QList<QByteArray> log = lib.logLines();
        QCOMPARE(log.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(log[0]).object().value(u"client"_qs).toString(), client);
    }

    // The real program over pipes: answers in order, nothing on standard error, exit 0 at the end of input.
    void process() {
        LibraryFixture lib;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program looks for its Talvo folder below the data home, so it is given the parent of
        // the fixture's folder. The log check at the end would fail if it used another library.
        env.insert(u"XDG_DATA_HOME"_qs, QFileInfo(lib.folder()).path());
        p.setProcessEnvironment(env);
        // The unknown argument must not keep the program from starting.
        p.start(serverPath(), {u"--ignored"_qs});
        QVERIFY(p.waitForStarted());
        // Six lines go in and four answers come out: the empty line and the notification are
        // silent. The first line ends in CR LF, whose carriage return must not spoil the parsing.
        p.write("{\"id\":1,\"method\":\"ping\"}\r\n"
                "garbage\n"
                "\n"
                "{\"method\":\"notifications/initialized\"}\n"
                "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"list_recent\"}}\n"
                "{\"id\":3,\"method\":\"ping\"}"); // the last line has no line feed
        // The program ends when its input does, so this has to come before the wait. It also
        // completes the unfinished last line.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardError(), QByteArray());
        const QList<QByteArray> out = p.readAllStandardOutput().split('\n');
        QCOMPARE(out.size(), 5); // four answers, each ending in a line feed
        QCOMPARE(parsed(out[0]), parsed(ok("1", "{}")));
        QCOMPARE(parsed(out[1]), parsed(error("null", -32700, "Parse error")));
        QCOMPARE(parsed(out[2]), parsed(toolText("2", "Nothing yet.", false)));
        QCOMPARE(parsed(out[3]), parsed(ok("3", "{}")));
        QCOMPARE(lib.logLines().size(), 1);
    }

    void longLineIsRefused() {
        LibraryFixture lib;
        QProcess p;
        p.start(serverPath());
        QVERIFY(p.waitForStarted());
        // The line is 1024 bytes over the limit and contains no line feed, so the program must
        // notice the length before it has seen the end of the line.
        const QByteArray huge(McpServer::maxLineLength + 1024, 'x');
        // Writing in pieces of 1 MiB and waiting for each shows that the program keeps reading
        // instead of stalling on the overlong line. The last piece may be shorter, as mid() stops
        // at the end of the data.
        for (qsizetype at = 0; at < huge.size(); at += 1 << 20) {
            p.write(huge.mid(at, 1 << 20));
            QVERIFY(p.waitForBytesWritten(10000));
        }
        // The leading line feed ends the overlong line. The ping after it must be read as a fresh
        // line.
        p.write("\n{\"id\":1,\"method\":\"ping\"}\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QList<QByteArray> out = p.readAllStandardOutput().split('\n');
        // Two answers and the empty rest after the last line feed: the long line gives one error
        // in all, not one for each piece.
        QCOMPARE(out.size(), 3);
        QCOMPARE(parsed(out[0]), parsed(error("null", -32600, "Invalid Request: line too long")));
        QCOMPARE(parsed(out[1]), parsed(ok("1", "{}")));
    }

    void clientGoneAway() {
        // QProcess keeps its end of the output pipe open, so the pipes are made by hand here.
        int in[2], out[2];
        // The first pipe carries requests to the program, the second its answers. Index 0 is the
        // reading end and index 1 the writing end.
        QVERIFY(::pipe(in) == 0 && ::pipe(out) == 0);
        // The path is made before the fork, so that the child need not allocate memory and makes
        // only plain system calls until it runs the program.
        const QByteArray path = QFile::encodeName(serverPath());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            // After dup2 the child must give up all four originals. If it kept out[0], the answer
            // pipe would still have a reader, namely the child itself, and its writes would never
            // fail. If exec fails, the exit code 127 shows up in the last check.
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            ::execl(path.constData(), path.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        QVERIFY(pid > 0);
        ::close(in[0]);
        ::close(out[1]);
        ::close(out[0]); // the client goes away before the answers come
        const QByteArray request = "{\"id\":1,\"method\":\"tools/list\"}\n";
        // This protects the test itself, whose writes fail once the program has gone. It is set
        // after the fork because an ignored signal stays ignored across exec, and the program
        // would then no longer be tested with the default handling.
        std::signal(SIGPIPE, SIG_IGN);
        // The program may end after any of its answers, so a failed write is expected here and
        // just stops the sending.
        for (int i = 0; i < 10; ++i) {
            if (::write(in[1], request.constData(), size_t(request.size())) < 0)
                break;
        }
        int status = 0;
        pid_t done = 0;
        // Polling with WNOHANG limits the wait to about ten seconds, in 1000 steps of 10 ms. A
        // program that hangs then fails the test instead of blocking it. waitpid returns 0 as long
        // as the child is running.
        for (int waited = 0; done == 0 && waited < 10000; waited += 10) {
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == 0)
                QTest::qWait(10);
        }
        // The writing end of the input is still open at this point, so the program cannot have
        // ended because its input did.
        QCOMPARE(done, pid);
        ::close(in[1]);
        // It ends by itself, before its input ends, and cleanly rather than killed by SIGPIPE.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QTEST_GUILESS_MAIN(TestMcpServer)
#include "tst_mcp_server.moc"
