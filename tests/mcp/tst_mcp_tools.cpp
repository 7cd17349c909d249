/*
 * Drives the tools the way a client does, by tool name and JSON arguments, and checks the answer
 * text, the error flag and the lines left in the access log. A Harness ties a temporary library to
 * a reader and the tools with a fixed clock, so answers and log lines can be compared exactly.
 * Tests fill the library first and call afterwards. The switches file is consulted before anything
 * else, then the arguments are checked, and a call that passes both is logged even when its lookup
 * finds nothing. The remaining tests fix ranking, the bounds on limits and what happens to missing
 * or damaged files.
 */
#include "mcp/LibraryFixture.h"

#include "mcp/AccessControl.h"
#include "mcp/DisplayDateFormatter.h"
#include "mcp/LibraryReader.h"
#include "mcp/LibraryTools.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

using namespace talvo;
using namespace talvo::test;

namespace {

const QString refusedText = u"Access for AI apps is turned off in Talvo \u203A Settings \u203A Integrations."_qs;
// One text serves both an unknown id and an item whose kind is off, so the answer doesn't reveal
// that a hidden item exists.
const QString noItemText = u"No item with that id (or its kind is turned off in Talvo's settings)."_qs;
const QString fixtureDate = u"Jan 5, 2025, 3:41\u202FPM"_qs; // how utc(2025, 1, 5, 15, 41) reads

// What a call came back with: the answer, or the error's message when isError is set.
struct Reply {
    QString text;
    bool isError = false;
};

// One library and the tools over it, with a fixed clock, locale and time zone.
class Harness {
public:
    // Public so that a test can add items, write the switches and read the log of the same library
    // the tools work on.
    LibraryFixture lib;

    // Turns a ToolError into an ordinary reply, so tests compare failures like answers. Any other
    // exception goes through and fails the test. Arguments that don't parse as a JSON object reach
    // the tool as an empty object.
    Reply call(const QString& tool, const QByteArray& arguments = "{}", const QString& client = u"Test"_qs) {
        try {
            return {tools.callTool(tool, QJsonDocument::fromJson(arguments).object(), client), false};
        } catch (const ToolError& e) {
            return {e.message(), true};
        }
    }
    // Text that lacks the separator comes back as one entry, so a count of 1 alone doesn't tell a
    // single hit from a message.
    QStringList entries(const QString& tool, const QByteArray& arguments, const QString& separator) {
        const Reply r = call(tool, arguments);
        return r.text.split(separator);
    }

private:
    // Members are initialized in the order they are declared: the reader needs the library's
    // folder and the formatter, and the tools need the reader. Keep lib, dates, reader and tools
    // in this order.
    DisplayDateFormatter dates{u"en_US"_qs, u"UTC"_qs};
    LibraryReader reader{lib.folder(), dates};
    // The clock is a function handed in by the caller. Its fixed value is what the access log test
    // expects as the date of a line.
    LibraryTools tools{reader, [] { return utc(2025, 6, 18, 14, 3, 7); }};
};

QByteArray args(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class TestMcpTools : public QObject {
    Q_OBJECT
private slots:
    // Every answer of a small library, as the client reads it.
    void exactTexts_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        // Shared by the rows for search, list and item, so those three answers must show the same
        // header for one recording. The duration 3725.9 reads 1:02:05.
        const QString meetingHeader =
            u"Meeting: Budget review \u00B7 "_qs + fixtureDate +
            u" \u00B7 1:02:05 \u00B7 Zoom  [id: 11111111-1111-4111-8111-111111111111]"_qs;
        // The passage is drawn from the whole item, not just its title: summary, task and
        // transcript with the speaker's name follow. Three line breaks stand between summary and
        // task, as when two empty fields are joined in between.
        QTest::newRow("search finds the meeting")
            << u"search_library"_qs << QByteArray("{\"query\":\"budget\"}")
            << meetingHeader + u"\nBudget review\nNumbers first.\n\n\nSend slides\nAna: We cut the budget."_qs
            << false;
        // A dictation's header has an app name but no id, which fits get_item not serving
        // dictations.
        QTest::newRow("search finds the dictation whole")
            << u"search_library"_qs << QByteArray("{\"query\":\"groceries\"}")
            << u"Dictation \u00B7 Jan 6, 2025, 9:00\u202FAM \u00B7 Notes\nBuy groceries and milk"_qs << false;
        // Entries of both sorts are merged by date, the dictation of 6 January above the meeting
        // of the 5th. Each has its text on a second line indented by two blanks, and no blank line
        // parts the entries.
        QTest::newRow("list recent")
            << u"list_recent"_qs << QByteArray("{}")
            << u"Dictation \u00B7 Jan 6, 2025, 9:00\u202FAM \u00B7 Notes\n  Buy groceries and milk\n"_qs +
                   meetingHeader + u"\n  Numbers first."_qs
            << false;
        QTest::newRow("get item without transcript")
            << u"get_item"_qs
            << QByteArray("{\"id\":\"11111111-1111-4111-8111-111111111111\",\"include_transcript\":false}")
            << u"# Budget review\n"_qs + meetingHeader +
                   u"\n\n## Summary\nNumbers first.\n\n## Tasks\n- [ ] Send slides\n"_qs
            << false;
        QTest::newRow("open tasks") << u"open_tasks"_qs << QByteArray("{}")
                                    << u"- Send slides  (from meeting \u201CBudget review\u201D, "_qs +
                                           fixtureDate + u")"_qs
                                    << false;
        // The answer quotes the query exactly as sent, with its outer blanks, although the search
        // itself works on the bare word.
        QTest::newRow("no match") << u"search_library"_qs << QByteArray("{\"query\":\"  zebra \"}")
                                  << u"No matches for \u201C  zebra \u201D."_qs << false;
        // Not blank, so it passes the check for a required query, but it yields no terms. That is
        // an answer without matches, not an error.
        QTest::newRow("only one-letter words") << u"search_library"_qs << QByteArray("{\"query\":\"a, b!\"}")
                                               << u"No matches for \u201Ca, b!\u201D."_qs << false;
        QTest::newRow("blank query") << u"search_library"_qs << QByteArray("{\"query\":\" \n\t\"}")
                                     << u"query is required"_qs << true;
        QTest::newRow("query not a string")
            << u"search_library"_qs << QByteArray("{\"query\":5}") << u"query is required"_qs << true;
        QTest::newRow("id missing") << u"get_item"_qs << QByteArray("{}") << u"id is required"_qs << true;
        QTest::newRow("id not a string")
            << u"get_item"_qs << QByteArray("{\"id\":1}") << u"id is required"_qs << true;
        // An empty id counts as given and fails in the lookup, unlike a blank query, which is
        // rejected as missing.
        QTest::newRow("empty id is looked up")
            << u"get_item"_qs << QByteArray("{\"id\":\"\"}") << noItemText << true;
        // The dictation with this id does exist in the library; get_item looks among recordings
        // only.
        QTest::newRow("dictation id is no item")
            << u"get_item"_qs << QByteArray("{\"id\":\"22222222-2222-4222-8222-222222222222\"}") << noItemText
            << true;
        QTest::newRow("unknown tool")
            << u"delete_all"_qs << QByteArray("{}") << u"Unknown tool delete_all"_qs << true;
        QTest::newRow("empty tool name") << QString() << QByteArray("{}") << u"Unknown tool "_qs << true;
        // Tool names are compared exactly, and the refused name is repeated as it was sent.
        QTest::newRow("tool name differing in case")
            << u"Search_Library"_qs << QByteArray("{\"query\":\"x\"}") << u"Unknown tool Search_Library"_qs
            << true;
    }
    void exactTexts() {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, text);
        QFETCH(bool, isError);
        // Each row gets a fresh library with the same two items, so no row sees files or log lines
        // left by another.
        Harness h;
        Recording m = makeRecording(RecordingKind::meeting, u"Budget review"_qs, utc(2025, 1, 5, 15, 41));
        // Ids are fixed because they appear in the expected texts and in the arguments of the
        // rows.
        m.id = QUuid(u"{11111111-1111-4111-8111-111111111111}"_qs);
        m.duration = 3725.9;
        m.appName = u"Zoom"_qs;
        m.summary = u"Numbers first."_qs;
        m.tasks = {TaskItem::make(u"Send slides"_qs)};
        m.segments = {segment(5, u"We cut the budget."_qs, u"Ana"_qs)};
        h.lib.add(m);
        Dictation d = makeDictation(u"Buy groceries and milk"_qs, utc(2025, 1, 6, 9, 0), u"Notes"_qs);
        d.id = QUuid(u"{22222222-2222-4222-8222-222222222222}"_qs);
        h.lib.setDictations({d});

        const Reply r = h.call(tool, arguments);
        QCOMPARE(r.text, text);
        QCOMPARE(r.isError, isError);
    }

    // What the access log holds after one call: one line per accepted call, nothing for the rest.
    void accessLog_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("detail"); // empty list marker: "-" means not logged
        // The log keeps what the client sent rather than a tidied form.
        QTest::newRow("search logs the query with its blanks")
            << u"search_library"_qs << QByteArray("{\"query\":\"  q3 plan \"}") << u"  q3 plan "_qs;
        QTest::newRow("list without arguments logs any")
            << u"list_recent"_qs << QByteArray("{}") << u"any"_qs;
        // The capitalised kind matches no items, yet the call is accepted and its value logged
        // unchanged.
        QTest::newRow("list logs the kind as sent")
            << u"list_recent"_qs << QByteArray("{\"kind\":\"Meeting\"}") << u"Meeting"_qs;
        // A value of the wrong type is treated like a missing one, and the log shows the kind that
        // was really applied.
        QTest::newRow("list with a non-text kind logs any")
            << u"list_recent"_qs << QByteArray("{\"kind\":3}") << u"any"_qs;
        // This id finds nothing and the call ends in an error, but it is logged all the same: what
        // counts is passing the argument check, not the result.
        QTest::newRow("get item logs the id as sent")
            << u"get_item"_qs << QByteArray("{\"id\":\" abc\"}") << u" abc"_qs;
        // An empty detail is still a logged call, which is why the rows need "-" as a separate
        // marker for no line at all.
        QTest::newRow("open tasks logs nothing as detail")
            << u"open_tasks"_qs << QByteArray("{}") << QString();
        QTest::newRow("blank query not logged")
            << u"search_library"_qs << QByteArray("{\"query\":\"  \"}") << u"-"_qs;
        QTest::newRow("missing id not logged") << u"get_item"_qs << QByteArray("{}") << u"-"_qs;
        QTest::newRow("unknown tool not logged") << u"List_Recent"_qs << QByteArray("{}") << u"-"_qs;
    }
    void accessLog() {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, detail);
        Harness h;
        // The client name contains a blank and markup characters to show that it reaches the log
        // unaltered.
        h.call(tool, arguments, u"Claude <b>"_qs);
        const QList<QByteArray> lines = h.lib.logLines();
        if (detail == u"-"_qs) {
            QVERIFY(lines.isEmpty());
            // A refused call must not even create an empty log file.
            QVERIFY(!QFile::exists(h.lib.path(u"mcp-log.jsonl"_qs)));
            return;
        }
        QCOMPARE(lines.size(), 1);
        const QJsonObject line = QJsonDocument::fromJson(lines[0]).object();
        // Exactly four members: a field added to the log format has to be added here as well.
        QCOMPARE(line.size(), 4);
        QCOMPARE(line.value(u"date"_qs).toString(), u"2025-06-18T14:03:07Z"_qs);
        QCOMPARE(line.value(u"client"_qs).toString(), u"Claude <b>"_qs);
        QCOMPARE(line.value(u"tool"_qs).toString(), tool);
        QCOMPARE(line.value(u"detail"_qs).toString(), detail);
    }

    // A client chooses its query: what one search may cost is bounded, with a clear error past it.
    void queryBounds_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("error"); // empty: answered
        // Builds n different words, w0 up to w(n - 1). Each has at least two characters, so none
        // is dropped as too short, and 33 of them stay far below 1000 characters, so just the word
        // limit can trip.
        auto words = [](int n) {
            QStringList out;
            for (int i = 0; i < n; ++i)
                out << u"w%1"_qs.arg(i);
            return out.join(u' ');
        };
        const QString tooLong = u"query is too long: at most 1000 characters"_qs;
        const QString tooMany = u"query has too many different words: at most 32"_qs;
        // The limit itself is allowed; one character more is refused.
        QTest::newRow("1000 characters") << QString(1000, u'a') << QString();
        QTest::newRow("1001 characters") << QString(1001, u'a') << tooLong;
        // 2000 code units but 1000 characters, so the length limit counts characters. Emoji also
        // give no terms, and the query is still answered.
        QTest::newRow("1000 emoji of two code units each")
            << QString(u"\U0001F600"_qs).repeated(1000) << QString();
        // 7 << 20 is 7,340,032 characters, far past the limit, and gets the same short error as
        // 1001.
        QTest::newRow("seven megabytes") << QString(7 << 20, u'a') << tooLong;
        QTest::newRow("32 different words") << words(32) << QString();
        QTest::newRow("33 different words") << words(33) << tooMany;
        // 300 words in 900 characters, but one distinct word: repeats don't count towards the
        // limit of 32.
        QTest::newRow("one word 300 times") << QString(u"ab "_qs).repeated(300) << QString();
    }
    void queryBounds() {
        QFETCH(QString, query);
        QFETCH(QString, error);
        Harness h;
        // The title holds both the last of the 32 words and the repeated word, so those accepted
        // queries have something to find.
        h.lib.add(makeRecording(RecordingKind::meeting, u"w31 ab"_qs, utc(2025, 1, 1)));
        const Reply reply = h.call(u"search_library"_qs, args({{u"query"_qs, query}}));
        // An accepted query is not an error whether or not it finds anything.
        QCOMPARE(reply.isError, !error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(reply.text, error);
            QVERIFY(h.lib.logLines().isEmpty()); // a refused query costs the log nothing either
        } else {
            QCOMPARE(h.lib.logLines().size(), 1);
        }
    }

    // A line of the access log holds the start of a long client name or query, not all of it.
    void logFieldsAreCut_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("loggedClient");
        QTest::addColumn<QString>("loggedQuery");
        const QString long200 = QString(200, u'c');
        QTest::newRow("200 characters are kept") << long200 << u"plan"_qs << long200 << u"plan"_qs;
        // The cut text is 200 characters including its mark: 199 of the name plus the ellipsis.
        QTest::newRow("a seven-megabyte client name")
            << QString(7 << 20, u'c') << u"plan"_qs << QString(199, u'c') + u"…"_qs << u"plan"_qs;
        // 190 repeats are 950 characters, under the query limit, so the call is accepted and just
        // its log entry is shortened. Forty repeats make 200 characters, of which 199 are kept.
        QTest::newRow("a long query")
            << u"Test"_qs << QString(u"plan "_qs).repeated(190) << u"Test"_qs
            << QString(u"plan "_qs).repeated(40).left(199) + u"…"_qs;
        QTest::newRow("a cut never splits a character")
            << QString(u"é"_qs).repeated(300) << u"plan"_qs << QString(u"é"_qs).repeated(199) + u"…"_qs
            << u"plan"_qs;
    }
    void logFieldsAreCut() {
        QFETCH(QString, client);
        QFETCH(QString, query);
        QFETCH(QString, loggedClient);
        QFETCH(QString, loggedQuery);
        Harness h;
        // The call has to succeed first, since a refused one would leave no line to look at.
        QVERIFY(!h.call(u"search_library"_qs, args({{u"query"_qs, query}}), client).isError);
        const QList<QByteArray> lines = h.lib.logLines();
        QCOMPARE(lines.size(), 1);
        const QJsonObject line = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(line.value(u"client"_qs).toString(), loggedClient);
        QCOMPARE(line.value(u"detail"_qs).toString(), loggedQuery);
    }

    // Past its limit the log drops its oldest lines and keeps whole lines, the newest last.
    void logKeepsItsNewestLines_data() {
        QTest::addColumn<int>("calls");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("trimmed"); // fewer lines than calls are left
        // Ten short lines fit into 4096 bytes, so nothing may be dropped.
        QTest::newRow("below the limit") << 10 << qint64(4096) << false;
        QTest::newRow("far past the limit") << 500 << qint64(4096) << true;
        // Not even the newest line fits here, so the log may end up empty. The size limit wins
        // over keeping a line.
        QTest::newRow("a limit smaller than one line") << 5 << qint64(50) << true;
    }
    void logKeepsItsNewestLines() {
        QFETCH(int, calls);
        QFETCH(qint64, limit);
        QFETCH(bool, trimmed);
        LibraryFixture lib;
        // Calls the logging function directly, because this is where the limit can be passed in.
        // The running number in the detail later shows which lines survived.
        for (int i = 0; i < calls; ++i)
            logToolCall(lib.folder(), u"list_recent"_qs, u"call %1"_qs.arg(i), u"Test"_qs, utc(2025, 1, 1), limit);
        const QByteArray log = lib.read(u"mcp-log.jsonl"_qs);
        // Holds after the last write as well, so trimming is not put off until the next call.
        QVERIFY(log.size() <= limit);
        // A file that doesn't end in a line break would mean a line was cut in the middle.
        QVERIFY(log.isEmpty() || log.endsWith('\n'));
        const QList<QByteArray> lines = lib.logLines();
        if (trimmed)
            QVERIFY(lines.size() < calls);
        else
            QCOMPARE(lines.size(), calls);
        if (trimmed && limit > 1000) // about half the limit is kept
            QVERIFY(lines.size() > 10);
        // The lines kept are the newest, in order, each whole.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QJsonObject line = QJsonDocument::fromJson(lines[i]).object();
            QCOMPARE(line.value(u"detail"_qs).toString(), u"call %1"_qs.arg(calls - lines.size() + i));
        }
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(lib.path(u"mcp-log.jsonl"_qs)).constData(), &info), 0);
        // The mask removes the file type bits. Reading and writing by the owner alone must still
        // hold after trimming, so a log that was rewritten may not fall back to default
        // permissions.
        QCOMPARE(info.st_mode & 0777, 0600u);
        // The helper file used while trimming must not stay behind in the library.
        QVERIFY(!QFile::exists(lib.path(u"mcp-log.jsonl.trim"_qs)));
    }

    // The first call creates the log and the second one finds it there, so this covers both the
    // permissions at creation and adding to the end without losing the earlier line.
    void logIsPrivateAndAppended() {
        Harness h;
        h.call(u"open_tasks"_qs);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(h.lib.path(u"mcp-log.jsonl"_qs)).constData(), &info), 0);
        // Checked before the second call, so the permissions come from creating the file.
        QCOMPARE(info.st_mode & 0777, 0600u);
        h.call(u"list_recent"_qs);
        const QByteArray log = h.lib.read(u"mcp-log.jsonl"_qs);
        QVERIFY(log.endsWith('\n'));
        const QList<QByteArray> lines = h.lib.logLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("\"open_tasks\""));
        QVERIFY(lines[1].contains("\"list_recent\""));
    }

    // The folder is deleted after the tools were built. Each tool then answers as for an empty
    // library, and the final check shows that logging, which writes into this folder, doesn't
    // bring it back.
    void missingLibraryFolder() {
        Harness h;
        QVERIFY(QDir(h.lib.folder()).removeRecursively());
        QCOMPARE(h.call(u"list_recent"_qs).text, u"Nothing yet."_qs);
        QCOMPARE(h.call(u"open_tasks"_qs).text, u"No open tasks."_qs);
        QCOMPARE(h.call(u"search_library"_qs, "{\"query\":\"x1\"}").text,
                 u"No matches for \u201Cx1\u201D."_qs);
        QCOMPARE(h.call(u"get_item"_qs, "{\"id\":\"x\"}").text, noItemText);
        QVERIFY(!QFileInfo::exists(h.lib.folder()));
    }

    // The switches file: missing allows everything; a file that exists but cannot be read or decoded
    // refuses everything, so a damaged file never turns the user's "off" into "on".
    void switchesFile_data() {
        // Null and empty are different here: null means no file is written, while an empty array
        // makes a file of zero bytes.
        QTest::addColumn<QByteArray>("json"); // a null array: no file at all
        QTest::addColumn<bool>("refused");
        QTest::newRow("no file: allowed") << QByteArray() << false;
        QTest::newRow("all on")
            << QByteArray(
                   "{\"enabled\":true,\"meetings\":true,\"notes\":true,\"files\":true,\"dictations\":true}")
            << false;
        // Members that aren't known don't make the file damaged, as long as the five expected ones
        // are there.
        QTest::newRow("extra members ignored")
            << QByteArray("{\"enabled\":true,\"meetings\":true,\"notes\":true,\"files\":true,\"dictations\":"
                          "true,\"x\":1}")
            << false;
        QTest::newRow("enabled false")
            << QByteArray(
                   "{\"enabled\":false,\"meetings\":true,\"notes\":true,\"files\":true,\"dictations\":true}")
            << true;
        QTest::newRow("only enabled false: damaged") << QByteArray("{\"enabled\":false}") << true;
        // A number is not accepted in place of true, so the whole file counts as damaged rather
        // than being read as on.
        QTest::newRow("switch as a number: damaged")
            << QByteArray(
                   "{\"enabled\":1,\"meetings\":true,\"notes\":true,\"files\":true,\"dictations\":true}")
            << true;
        QTest::newRow("truncated: damaged") << QByteArray("{\"enabled\":true,\"meet") << true;
        QTest::newRow("an array: damaged") << QByteArray("[true]") << true;
        // Built with an explicit length so that the array is empty but not null, and setAccess is
        // really called.
        QTest::newRow("empty file: damaged") << QByteArray("", 0) << true;
    }
    void switchesFile() {
        QFETCH(QByteArray, json);
        QFETCH(bool, refused);
        Harness h;
        h.lib.add(makeRecording(RecordingKind::meeting, u"Visible"_qs, utc(2025, 1, 1)));
        if (!json.isNull())
            h.lib.setAccess(json);
        // The unknown name is in the list on purpose: with access refused it gets the refusal, not
        // "Unknown tool", so the switches are checked before the name.
        for (const QString& tool :
             {u"search_library"_qs, u"list_recent"_qs, u"get_item"_qs, u"open_tasks"_qs, u"bogus"_qs}) {
            // One set of arguments serves all tools, as each reads just the members it needs. The
            // id "x" belongs to nothing, so get_item ends in an error even when access is allowed.
            const Reply r = h.call(tool, "{\"query\":\"visible\",\"id\":\"x\"}");
            QCOMPARE(r.isError, refused || tool == u"bogus"_qs || tool == u"get_item"_qs);
            if (refused)
                QCOMPARE(r.text, refusedText);
        }
        if (!refused)
            QVERIFY(h.call(u"list_recent"_qs).text.contains(u"Visible"_qs));
        // With access allowed the accepted calls have left lines; with access refused there must
        // be none, whichever tool was tried.
        QCOMPARE(h.lib.logLines().isEmpty(), refused);
    }

    void unreadableSwitchesFileRefuses() {
        Harness h;
        // A directory under the file's name is a way to get something that exists and can't be
        // opened for reading, independent of the user's permissions.
        QDir().mkpath(h.lib.path(u"mcp.json"_qs)); // exists, but cannot be read as a file
        QCOMPARE(h.call(u"list_recent"_qs).text, refusedText);
        QVERIFY(h.lib.logLines().isEmpty());
    }

    // Each kind switch hides its items from every tool.
    void kindSwitches_data() {
        QTest::addColumn<QString>("off");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("tasks");
        // Expected lists are in date order, newest first, as the test dates its items: dictation,
        // note, file, meeting.
        QTest::newRow("meetings off")
            << u"meetings"_qs << QStringList{u"Dictated word"_qs, u"Note word"_qs, u"File word"_qs}
            << QStringList{u"note task"_qs, u"file task"_qs};
        QTest::newRow("notes off") << u"notes"_qs
                                   << QStringList{u"Dictated word"_qs, u"File word"_qs, u"Meeting word"_qs}
                                   << QStringList{u"file task"_qs, u"meeting task"_qs};
        QTest::newRow("files off") << u"files"_qs
                                   << QStringList{u"Dictated word"_qs, u"Note word"_qs, u"Meeting word"_qs}
                                   << QStringList{u"note task"_qs, u"meeting task"_qs};
        QTest::newRow("dictations off")
            << u"dictations"_qs << QStringList{u"Note word"_qs, u"File word"_qs, u"Meeting word"_qs}
            << QStringList{u"note task"_qs, u"file task"_qs, u"meeting task"_qs};
    }
    void kindSwitches() {
        QFETCH(QString, off);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, tasks);
        Harness h;
        // All five switches are written out because a file lacking one would count as damaged and
        // refuse everything, which would hide what a single switch does.
        QJsonObject access{{u"enabled"_qs, true},
                           {u"meetings"_qs, true},
                           {u"notes"_qs, true},
                           {u"files"_qs, true},
                           {u"dictations"_qs, true}};
        access[off] = false;
        h.lib.setAccess(args(access));
        QMap<QString, QUuid> ids;
        int day = 1;
        // The day counts up, so the meeting is from the 1st, the file from the 2nd and the note
        // from the 3rd. That spread gives the lists a definite order, and the dictation of the 9th
        // comes first.
        for (auto [kind, name] : {std::pair{RecordingKind::meeting, u"Meeting"_qs},
                                  {RecordingKind::file, u"File"_qs},
                                  {RecordingKind::note, u"Note"_qs}}) {
            Recording r = makeRecording(kind, name + u" word"_qs, utc(2025, 1, day++));
            r.tasks = {TaskItem::make(name.toLower() + u" task"_qs)};
            // Kept for the get_item calls below, which need the id of each recording by its kind.
            ids[name] = r.id;
            h.lib.add(r);
        }
        h.lib.setDictations({makeDictation(u"Dictated word"_qs, utc(2025, 1, 9))});

        auto titles = [](const QString& text) {
            QStringList out;
            for (const QString& line : text.split(u'\n')) {
                if (line.startsWith(u"Dictation"_qs))
                    out << u"Dictated word"_qs;
                else if (!line.startsWith(u' ') && line.contains(u": "_qs))
                    out << line.section(u": "_qs, 1).section(u" \u00B7"_qs, 0, 0);
            }
            return out;
        };
        QCOMPARE(titles(h.call(u"list_recent"_qs).text), listed);
        QStringList found;
        // Just the first line of each entry is its header; the passage below may contain colons
        // and would confuse the title lambda.
        for (const QString& entry :
             h.call(u"search_library"_qs, "{\"query\":\"word\"}").text.split(u"\n\n---\n\n"_qs))
            found << titles(entry.section(u'\n', 0, 0));
        // Search ranks title hits above dictations, so only the set is compared here.
        found.sort();
        listed.sort();
        QCOMPARE(found, listed);
        QStringList openTasks;
        // Drops the leading "- " and everything from "  (from" on, which leaves the bare task
        // text.
        for (const QString& line : h.call(u"open_tasks"_qs).text.split(u'\n'))
            openTasks << line.mid(2).section(u"  (from"_qs, 0, 0);
        QCOMPARE(openTasks, tasks);
        for (const QString& name : ids.keys()) {
            const Reply item =
                h.call(u"get_item"_qs, args({{u"id"_qs, ids[name].toString(QUuid::WithoutBraces)}}));
            // Switch names are the plural of the kind: "Meeting" becomes "meetings". With
            // dictations off no recording is hidden, so all three ids must still be found.
            const bool hidden = off == name.toLower() + u"s"_qs;
            QCOMPARE(item.isError, hidden);
            if (hidden)
                QCOMPARE(item.text, noItemText);
        }
        // Asking for dictations by name must not get round the switch. In the other rows the same
        // call has to return the dictation.
        const Reply dictations = h.call(u"list_recent"_qs, "{\"kind\":\"dictation\"}");
        QCOMPARE(dictations.text == u"Nothing yet."_qs, off == u"dictations"_qs);
    }

    void kindArgument_data() {
        // The value is raw JSON, quotes included, so rows can also send something other than a
        // string. An empty array leaves the member out.
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QStringList>("starts");
        QTest::newRow("meeting") << QByteArray("\"meeting\"") << QStringList{u"Meeting"_qs};
        QTest::newRow("note") << QByteArray("\"note\"") << QStringList{u"Voice Note"_qs};
        QTest::newRow("dictation") << QByteArray("\"dictation\"") << QStringList{u"Dictation"_qs};
        QTest::newRow("any") << QByteArray("\"any\"")
                             << QStringList{u"Dictation"_qs, u"Voice Note"_qs, u"Meeting"_qs};
        QTest::newRow("missing means any")
            << QByteArray() << QStringList{u"Dictation"_qs, u"Voice Note"_qs, u"Meeting"_qs};
        // An unrecognized text matches no kind at all, whereas a missing member means every kind.
        // Falling back to "any" here would show items the client didn't ask for.
        QTest::newRow("capitalised admits nothing") << QByteArray("\"Meeting\"") << QStringList{};
    }
    void kindArgument() {
        QFETCH(QByteArray, kind);
        QFETCH(QStringList, starts);
        Harness h;
        h.lib.add(makeRecording(RecordingKind::meeting, u"alpha one"_qs, utc(2025, 1, 1)));
        h.lib.add(makeRecording(RecordingKind::note, u"alpha two"_qs, utc(2025, 1, 2)));
        h.lib.setDictations({makeDictation(u"alpha three"_qs, utc(2025, 1, 3))});
        const QByteArray kindMember = kind.isEmpty() ? QByteArray() : ",\"kind\":" + kind;
        for (const QString& tool : {u"search_library"_qs, u"list_recent"_qs}) {
            // The same arguments go to both tools, since list_recent takes no notice of the query.
            const Reply r = h.call(tool, "{\"query\":\"alpha\"" + kindMember + "}");
            QStringList kinds;
            // Header lines are told from text by the id marker or the dictation prefix. Cutting at
            // the first colon and then at the separator turns "Voice Note: alpha two ..." into
            // "Voice Note". In a dictation header the first colon is in the time, so the second
            // cut is what leaves "Dictation".
            for (const QString& line : r.text.split(u'\n')) {
                if (line.contains(u"[id: "_qs) || line.startsWith(u"Dictation \u00B7"_qs))
                    kinds << line.section(u':', 0, 0).section(u" \u00B7"_qs, 0, 0);
            }
            // Search ranks the title hits first; the set of kinds is what the argument decides.
            kinds.sort();
            starts.sort();
            QCOMPARE(kinds, starts);
            // An empty result is an ordinary answer in both tools, each with its own wording.
            if (starts.isEmpty())
                QVERIFY(r.text == u"Nothing yet."_qs || r.text == u"No matches for \u201Calpha\u201D."_qs);
        }
    }

    void searchLimit_data() {
        QTest::addColumn<QByteArray>("limit");
        QTest::addColumn<int>("count");
        QTest::newRow("default 8") << QByteArray() << 8;
        // Whole numbers outside the range are moved to its nearer end, 1 or 25.
        QTest::newRow("0 gives one") << QByteArray("0") << 1;
        QTest::newRow("negative gives one") << QByteArray("-4") << 1;
        QTest::newRow("100 gives 25") << QByteArray("100") << 25;
        // A value that isn't a whole number is ignored and gives the default 8, instead of being
        // converted or rounded.
        QTest::newRow("number in a string: default") << QByteArray("\"3\"") << 8;
        QTest::newRow("fraction: default") << QByteArray("2.5") << 8;
        // What matters is the value, not how it is written: 1e1 is the whole number 10.
        QTest::newRow("whole number written with exponent") << QByteArray("1e1") << 10;
        QTest::newRow("Boolean: default") << QByteArray("true") << 8;
        // Too large for a 64-bit integer, so it is treated like a value of the wrong type and
        // gives 8, not the upper bound 25.
        QTest::newRow("beyond 64 bits: default") << QByteArray("1e30") << 8;
    }
    void searchLimit() {
        QFETCH(QByteArray, limit);
        QFETCH(int, count);
        Harness h;
        QList<Dictation> many;
        // Thirty matches are more than the maximum of 25, so the bound is visible. They are stored
        // oldest first, one second apart, so having "match 29" on top needs sorting by date.
        for (int i = 0; i < 30; ++i)
            many << makeDictation(u"match %1"_qs.arg(i), utc(2025, 1, 1).addSecs(i));
        h.lib.setDictations(many);
        const QByteArray member = limit.isEmpty() ? QByteArray() : ",\"limit\":" + limit;
        const QStringList entries =
            h.entries(u"search_library"_qs, "{\"query\":\"match\"" + member + "}", u"\n\n---\n\n"_qs);
        QCOMPARE(entries.size(), count);
        QVERIFY(entries.first().endsWith(u"match 29"_qs)); // newest first among equal scores
    }

    // The terms are roadmap, budget, roadmap. The title hit scores 3 + 3 = 6. The dictation and
    // the two notes contain both words and score 3 each, ranked by date among themselves. The
    // transcript has just the repeated word and scores 2, so it comes last although it is newer
    // than both notes.
    void scoring() {
        Harness h;
        Recording title = makeRecording(RecordingKind::meeting, u"Roadmap"_qs, utc(2025, 1, 1));
        Recording transcript = makeRecording(RecordingKind::meeting, u"Weekly"_qs, utc(2025, 3, 1));
        transcript.segments = {segment(0, u"the roadmap slipped"_qs)};
        Recording twiceNewer = makeRecording(RecordingKind::note, u"Other"_qs, utc(2025, 2, 1));
        twiceNewer.summary = u"roadmap budget"_qs;
        Recording twiceOlder = makeRecording(RecordingKind::note, u"Another"_qs, utc(2024, 2, 1));
        twiceOlder.noteText = u"budget and roadmap"_qs;
        for (const Recording& r : {title, transcript, twiceNewer, twiceOlder})
            h.lib.add(r);
        h.lib.setDictations({makeDictation(u"Roadmap budget roadmap"_qs, utc(2025, 4, 1))});
        QStringList order;
        // Entries are reduced to the part of the header before the first separator, which is
        // enough to tell the five apart.
        for (const QString& entry :
             h.entries(u"search_library"_qs, "{\"query\":\"roadmap budget roadmap\"}", u"\n\n---\n\n"_qs))
            order << entry.section(u'\n', 0, 0).section(u" \u00B7"_qs, 0, 0);
        // Title hits score 3 per term (6 for a repeated term); each other hit 1; ties newest first.
        QCOMPARE(order, (QStringList{u"Meeting: Roadmap"_qs, u"Dictation"_qs, u"Voice Note: Other"_qs,
                                     u"Voice Note: Another"_qs, u"Meeting: Weekly"_qs}));
    }

    void longEntries() {
        Harness h;
        // 150 + 9 + 150 = 309 characters: short enough for search to return whole, but longer than
        // the 200 a list entry shows.
        const QString longText = QString(150, u'a') + u" keyword "_qs + QString(150, u'b');
        h.lib.setDictations({makeDictation(longText, utc(2025, 1, 1), u"Mail"_qs)});
        QCOMPARE(h.call(u"search_library"_qs, "{\"query\":\"keyword\"}").text,
                 u"Dictation \u00B7 Jan 1, 2025, 12:00\u202FPM \u00B7 Mail\n"_qs + longText);
        // The list cuts at 200 characters and adds no ellipsis, so the client can't see from the
        // text that there was more.
        QCOMPARE(h.call(u"list_recent"_qs).text,
                 u"Dictation \u00B7 Jan 1, 2025, 12:00\u202FPM \u00B7 Mail\n  "_qs + longText.left(200));
        // Replaces the earlier dictation. One with no text is still listed, and its second line
        // then consists of the indent alone.
        h.lib.setDictations({makeDictation(QString(), utc(2025, 1, 1))});
        QCOMPARE(h.call(u"list_recent"_qs).text,
                 u"Dictation \u00B7 Jan 1, 2025, 12:00\u202FPM \u00B7 app\n  "_qs);
    }

    void listRecentLimits() {
        Harness h;
        for (int i = 0; i < 3; ++i)
            h.lib.add(makeRecording(RecordingKind::note, u"Rec %1"_qs.arg(i), utc(2024, 1, 1 + i)));
        QList<Dictation> dictations;
        // Later items are older here, so d0 is the newest. All sixty are newer than the three
        // recordings, which is why recordings don't show up until the dictations are used up or
        // filtered out.
        for (int i = 0; i < 60; ++i)
            dictations << makeDictation(u"d%1"_qs.arg(i), utc(2025, 6, 1).addSecs(-i));
        h.lib.setDictations(dictations);
        const QStringList three = h.call(u"list_recent"_qs, "{\"limit\":3}").text.split(u'\n');
        // Three entries of two lines each. The last line is d2, so the limit was applied after
        // sorting.
        QCOMPARE(three.size(), 6);
        QVERIFY(three[0].startsWith(u"Dictation"_qs) && three[2].startsWith(u"Dictation"_qs) &&
                three[4].startsWith(u"Dictation"_qs));
        QCOMPARE(three[5], u"  d2"_qs);
        // The upper bound for this tool is 50, twice that of search.
        QCOMPARE(h.call(u"list_recent"_qs, "{\"limit\":500}").text.count(u"Dictation \u00B7"_qs), 50);
        const QStringList recordings =
            h.call(u"list_recent"_qs, "{\"kind\":\"note\",\"limit\":0}").text.split(u'\n');
        // The limit 0 is raised to 1, and a recording without summary, note or segments has no
        // second line, so the answer is a single line.
        QCOMPARE(recordings.size(), 1);
        QVERIFY(recordings[0].startsWith(u"Voice Note: Rec 2"_qs));
    }

    void getItemArguments() {
        Harness h;
        Recording r = makeRecording(RecordingKind::file, u"Talk"_qs, utc(2025, 1, 1));
        r.segments = {segment(1, u"spoken"_qs)};
        h.lib.add(r);
        Recording busy = makeRecording(RecordingKind::file, u"Busy"_qs, utc(2025, 1, 1));
        // Left unfinished so that the calls below can show that it stays hidden even when asked
        // for by its own id.
        busy.status = Recording::Status::transcribing;
        h.lib.add(busy);
        const QString lower = uuidText(r.id).toLower();
        // The id is accepted in lower case although headers print it in upper case, and the
        // transcript is included when nothing is said about it.
        QVERIFY(h.call(u"get_item"_qs, args({{u"id"_qs, lower}}))
                    .text.contains(u"## Transcript\n[0:01] spoken"_qs));
        QVERIFY(!h.call(u"get_item"_qs, args({{u"id"_qs, lower}, {u"include_transcript"_qs, false}}))
                     .text.contains(u"## Transcript"_qs));
        // Only a real JSON false leaves the transcript out. The text "false" and, below, the
        // number 0 are ignored, and the default applies.
        QVERIFY(h.call(u"get_item"_qs, args({{u"id"_qs, lower}, {u"include_transcript"_qs, u"false"_qs}}))
                    .text.contains(u"## Transcript"_qs));
        QVERIFY(h.call(u"get_item"_qs, args({{u"id"_qs, lower}, {u"include_transcript"_qs, 0}}))
                    .text.contains(u"## Transcript"_qs));
        // The id is not trimmed: one leading blank makes it unknown.
        QCOMPARE(h.call(u"get_item"_qs, args({{u"id"_qs, u" "_qs + lower}})).text, noItemText);
        // A recording still being transcribed is served by no tool.
        QCOMPARE(h.call(u"get_item"_qs, args({{u"id"_qs, uuidText(busy.id)}})).text, noItemText);
        QVERIFY(!h.call(u"list_recent"_qs).text.contains(u"Busy"_qs));
        QCOMPARE(h.call(u"search_library"_qs, "{\"query\":\"busy\"}").text,
                 u"No matches for \u201Cbusy\u201D."_qs);
    }

    void openTasksLimits() {
        Harness h;
        Recording r = makeRecording(RecordingKind::meeting, u"Many"_qs, utc(2025, 1, 1));
        // 150 tasks in one recording exceed the upper bound of 100, so the limit counts tasks, not
        // recordings.
        for (int i = 0; i < 150; ++i)
            r.tasks << TaskItem::make(u"task %1"_qs.arg(i));
        h.lib.add(r);
        Recording newer = makeRecording(RecordingKind::note, u"Newer"_qs, utc(2025, 2, 1));
        newer.tasks = {TaskItem::make(u"first"_qs)};
        h.lib.add(newer);
        const QStringList lines = h.call(u"open_tasks"_qs, "{\"limit\":500}").text.split(u'\n');
        QCOMPARE(lines.size(), 100);
        // The newer recording's task comes first; within a recording the tasks keep their own
        // order, so task 0 follows.
        QVERIFY(lines[0].startsWith(u"- first  (from voice note \u201CNewer\u201D, "_qs));
        QVERIFY(lines[1].startsWith(u"- task 0  (from meeting"_qs));
        // Without a limit 30 tasks are given, and a negative limit is raised to 1.
        QCOMPARE(h.call(u"open_tasks"_qs).text.split(u'\n').size(), 30);
        QCOMPARE(h.call(u"open_tasks"_qs, "{\"limit\":-3}").text.split(u'\n').size(), 1);

        // The loop changes just the local copies; the tools see the change once the recordings are
        // added again. Adding must replace the stored versions, or the open tasks in the old ones
        // would still be listed.
        for (TaskItem& t : r.tasks)
            t.done = true;
        newer.tasks[0].done = true;
        h.lib.add(r);
        h.lib.add(newer);
        QCOMPARE(h.call(u"open_tasks"_qs).text, u"No open tasks."_qs);
    }

    void summaryLines() {
        Harness h;
        // This recording has a note, but its empty summary takes precedence, so its entry is a
        // header without a second line.
        Recording emptySummary = makeRecording(RecordingKind::note, u"A"_qs, utc(2025, 1, 2));
        emptySummary.summary = u""_qs;
        emptySummary.noteText = u"note"_qs;
        Recording blankLines = makeRecording(RecordingKind::note, u"B"_qs, utc(2025, 1, 1));
        // The leading empty lines are passed over and the text ends at the next line break, so one
        // line of the summary is shown.
        blankLines.summary = u"\n\nreal line\nnext"_qs;
        h.lib.add(emptySummary);
        h.lib.add(blankLines);
        const QStringList lines = h.call(u"list_recent"_qs).text.split(u'\n');
        // One line for the first recording and two for the second. An empty first line is left out
        // entirely here, while a dictation with no text keeps its indented line.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(u"Voice Note: A"_qs));
        QVERIFY(lines[1].startsWith(u"Voice Note: B"_qs));
        QCOMPARE(lines[2], u"  real line"_qs);
    }
};

// Needs no display, as the tools are called directly within this process.
QTEST_GUILESS_MAIN(TestMcpTools)
#include "tst_mcp_tools.moc"
