/*
 * Turns a byte stream of JSON-RPC messages into answer lines. serveStdio cuts the input into lines
 * and passes them to handleLine, which parses a message, picks the method and returns the finished
 * answer, or empty bytes when none is due; the answer is written before the next line is looked
 * at. Failures take two routes: a broken message gets a JSON-RPC error object, while a ToolError
 * becomes an ordinary result marked isError. Two things last from one line to the next: the client
 * name taken from "initialize" and the tools built on first use.
 */
#include "mcp/McpServer.h"

#include <QJsonDocument>

#include <cerrno>
#include <unistd.h>

namespace talvo {

namespace {

// These values are reserved by JSON-RPC 2.0, so clients recognise them and they must not be
// renumbered.
constexpr int parseErrorCode = -32700;
constexpr int invalidRequestCode = -32600;
constexpr int methodNotFoundCode = -32601;

// Versions that initializeResult echoes back. The fallback is defaultProtocolVersion, not the last
// entry here, so a newer version has to be entered in both places.
const char* const kSupportedProtocolVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18"};

// Without a description the key is left out altogether, as for the id of get_item, rather than
// sent empty.
QJsonObject property(const char* type, const char* description = nullptr) {
    QJsonObject p{{QStringLiteral("type"), QLatin1String(type)}};
    if (description)
        p.insert(QStringLiteral("description"), QString::fromUtf8(description));
    return p;
}

// The schema only tells the client what to send. Arguments are not checked against it here:
// callTool passes them on as they came, so the tools have to cope with missing or mistyped values.
QJsonObject tool(const char* name, const char* description, const QJsonObject& properties,
                 const QStringList& required = {}) {
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties}};
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return {{QStringLiteral("name"), QLatin1String(name)},
            {QStringLiteral("description"), QString::fromUtf8(description)},
            {QStringLiteral("inputSchema"), schema}};
}

QJsonObject kindProperty(const char* description) {
    QJsonObject p = property("string", description);
    p.insert(QStringLiteral("enum"),
             QJsonArray{QStringLiteral("any"), QStringLiteral("meeting"), QStringLiteral("note"),
                        QStringLiteral("file"), QStringLiteral("dictation")});
    return p;
}

} // namespace

McpServer::McpServer(QString libraryFolder, Options options)
    : m_folder(std::move(libraryFolder)), m_options(std::move(options)), m_toolTable(toolTable()) {}

// Members are destroyed in reverse order of declaration, so m_tools goes before the m_reader it
// holds a reference to. Reordering them in the class would break that.
McpServer::~McpServer() = default;

// Static so that the manual can use it without a server; the constructor keeps a copy for
// tools/list. The names must match those LibraryTools accepts, and limits such as "default 8, max
// 25" are just words here, so a changed limit needs changed text too.
QJsonArray McpServer::toolTable() {
    return QJsonArray{
        tool("search_library",
             "Search the user's Talvo library (meetings, voice notes, transcribed files and dictations) by "
             "keywords. Returns matching items with ids and the passage around the match.",
             {{QStringLiteral("query"),
               property("string", "Words to look for, e.g. a name, topic or decision.")},
              {QStringLiteral("kind"), kindProperty("Limit to one kind (default any).")},
              {QStringLiteral("limit"), property("integer", "Maximum results (default 8, max 25).")}},
             {QStringLiteral("query")}),
        tool("list_recent",
             "List the most recent meetings, voice notes, files or dictations with their ids, dates and "
             "one-line summaries.",
             {{QStringLiteral("kind"), kindProperty(nullptr)},
              {QStringLiteral("limit"), property("integer", "Default 10, max 50.")}}),
        tool("get_item",
             "Get one meeting, voice note or file by id: summary, note, highlights, tasks and (optionally) "
             "the "
             "full timestamped transcript with speakers.",
             {{QStringLiteral("id"), property("string")},
              {QStringLiteral("include_transcript"), property("boolean", "Default true.")}},
             {QStringLiteral("id")}),
        tool("open_tasks",
             "List unfinished tasks from meetings and voice notes, newest first, with the item they came "
             "from.",
             {{QStringLiteral("limit"), property("integer")}}),
    };
}

QByteArray McpServer::writeLine(const QJsonObject& object) {
    // Compact output has no line breaks, and a line feed inside a string is escaped, so the one
    // added below is the only one and the client can split on it.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (line.isEmpty())
        return {};
    line += '\n';
    return line;
}

// The id goes back as the JSON value it came as, so a client that sent "7" gets a string and one
// that sent 7 gets a number.
QByteArray McpServer::sendResult(const QJsonValue& id, const QJsonObject& result) const {
    return writeLine({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), id},
                      {QStringLiteral("result"), result}});
}

QByteArray McpServer::sendError(const QJsonValue& id, int code, const QString& message) {
    return writeLine({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), id},
                      {QStringLiteral("error"),
                       QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}});
}

QByteArray McpServer::lineTooLongAnswer() {
    // The line was never parsed, so its id is unknown and null stands in for it.
    return sendError(QJsonValue::Null, invalidRequestCode, QStringLiteral("Invalid Request: line too long"));
}

QJsonObject McpServer::initializeResult(const QJsonObject& params) const {
    // A version we do not speak is answered with our newest, so the client can decide.
    QString version = QLatin1String(defaultProtocolVersion);
    const QJsonValue asked = params.value(QLatin1String("protocolVersion"));
    if (asked.isString()) {
        // Asked for "2025-03-26", this answers "2025-03-26"; an unlisted version, a number or a
        // missing field leaves the default "2025-06-18".
        for (const char* supported : kSupportedProtocolVersions) {
            if (asked.toString() == QLatin1String(supported))
                version = asked.toString();
        }
    }
    return {
        {QStringLiteral("protocolVersion"), version},
        {QStringLiteral("capabilities"),
         QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
        {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("talvo")},
                                                   {QStringLiteral("title"), QStringLiteral("Talvo")},
                                                   {QStringLiteral("version"), QStringLiteral("1.0")}}},
        {QStringLiteral("instructions"),
         QStringLiteral(
             "Read-only access to the user's Talvo library: meetings (with speakers), voice notes, "
             "transcribed files and dictations. Use search_library first, then get_item for "
             "details.")},
    };
}

const LibraryTools& McpServer::tools() {
    // m_tools is set last, so testing it alone shows that all three objects exist. The order below
    // is fixed, as the reader takes the formatter and the tools take the reader.
    if (!m_tools) {
        m_dates = std::make_unique<DisplayDateFormatter>(m_options.localeId, m_options.timeZoneId);
        m_reader = std::make_unique<LibraryReader>(m_folder, *m_dates);
        m_tools = std::make_unique<LibraryTools>(*m_reader, m_options.clock);
    }
    return *m_tools;
}

// Runs a tool and wraps its text as MCP content. A ToolError is caught here so that its message
// reaches the client as a result; other exceptions pass through to the caller.
QJsonObject McpServer::callTool(const QJsonObject& params) {
    const QJsonValue name = params.value(QLatin1String("name"));
    const QJsonValue arguments = params.value(QLatin1String("arguments"));
    QString text;
    bool isError = false;
    try {
        // A missing or mistyped name becomes an empty string and such arguments an empty object,
        // which leaves the judgement, and the wording of the refusal, to LibraryTools.
        text = tools().callTool(name.isString() ? name.toString() : QString(),
                                arguments.isObject() ? arguments.toObject() : QJsonObject(), m_clientName);
    } catch (const ToolError& error) {
        text = error.message();
        isError = true;
    }
    return {
        {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                           {QStringLiteral("text"), text}}}},
        {QStringLiteral("isError"), isError}};
}

QByteArray McpServer::handleLine(QByteArrayView line) {
    if (line.isEmpty())
        return {};
    QJsonParseError parseError{};
    // fromRawData wraps the bytes without copying a line that may be megabytes long, so they must
    // stay in place until the parse is done.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &parseError);
    if (parseError.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
        return sendError(QJsonValue::Null, parseErrorCode, QStringLiteral("Parse error"));
    if (!doc.isObject()) // a batch: not part of this protocol
        return {};

    const QJsonObject message = doc.object();
    // Presence of the key decides, not its value: {"id": null} is still a request and gets an
    // answer, while a message without the key is a notification and gets none.
    const bool isRequest = message.contains(QLatin1String("id"));
    const QJsonValue id = message.value(QLatin1String("id"));
    const QJsonValue methodValue = message.value(QLatin1String("method"));
    if (!methodValue.isString()) {
        // A request would otherwise wait for an answer that never comes.
        return isRequest ? sendError(id, invalidRequestCode, QStringLiteral("Invalid Request")) : QByteArray();
    }
    const QString method = methodValue.toString();
    const QJsonValue paramsValue = message.value(QLatin1String("params"));
    // Missing params, or params given as an array, are treated as an empty object, so the code
    // below can look up names without further checks.
    const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();

    // Handled ahead of the notification check, so the client name is taken even from a message
    // without an id. Nothing records that this method was called, and the others do not depend on
    // it.
    if (method == QLatin1String("initialize")) {
        const QJsonValue clientInfo = params.value(QLatin1String("clientInfo"));
        const QJsonValue name = clientInfo.toObject().value(QLatin1String("name"));
        // Otherwise the earlier name stays, which is "AI app" at the start.
        if (clientInfo.isObject() && name.isString())
            m_clientName = name.toString();
        return isRequest ? sendResult(id, initializeResult(params)) : QByteArray();
    }
    // Notifications such as "notifications/initialized" end here without an answer. A "tools/call"
    // without an id ends here too, so its tool does not run.
    if (!isRequest)
        return {};
    if (method == QLatin1String("ping"))
        return sendResult(id, QJsonObject());
    if (method == QLatin1String("tools/list"))
        return sendResult(id, {{QStringLiteral("tools"), m_toolTable}});
    if (method == QLatin1String("tools/call"))
        return sendResult(id, callTool(params));
    return sendError(id, methodNotFoundCode, QStringLiteral("Method not found: ") + method);
}

void McpServer::serveStdio(int inFd, int outFd) {
    QByteArray pending;      // the start of a line whose end has not arrived yet
    bool discarding = false; // inside a line that was too long, until its line feed
    char chunk[64 * 1024];

    // Returns false just when a write fails; a line that calls for no answer counts as success, or
    // the first notification would end the server.
    auto answer = [&](QByteArrayView line) {
        // Accepts lines ending in "\r\n". A line holding nothing else becomes empty and is ignored
        // by handleLine.
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray out = handleLine(line);
        return out.isEmpty() || writeAll(outFd, out.constData(), out.size());
    };

    for (;;) {
        const ssize_t n = ::read(inFd, chunk, sizeof chunk);
        // A signal that interrupts the read is not the end of the input.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        QByteArrayView data(chunk, n);
        // One read may hold several lines or part of one. With "A\nB" the first round completes
        // and answers A; the second finds no line feed, keeps B in pending and goes back to
        // reading.
        while (!data.isEmpty()) {
            const qsizetype newline = data.indexOf('\n');
            const QByteArrayView part = newline < 0 ? data : data.first(newline);
            if (!discarding) {
                // Checked before appending, so pending never grows past the limit of 8388608
                // bytes. With 8388600 bytes pending, a part of 8 still fits and one of 9 turns the
                // line into a discarded one.
                if (pending.size() + part.size() > maxLineLength) {
                    discarding = true;
                    pending.clear();
                    pending.squeeze();
                } else {
                    pending.append(part);
                }
            }
            if (newline < 0)
                break;
            data = data.sliced(newline + 1);
            bool ok = true;
            // The refusal waits for the end of the long line, so it is sent once, in its place
            // among the answers, and the next line is read normally.
            if (discarding) {
                discarding = false;
                const QByteArray out = lineTooLongAnswer();
                ok = writeAll(outFd, out.constData(), out.size());
            } else {
                ok = answer(pending);
            }
            // Cleared after the answer is written, because handleLine works on a view into this
            // buffer.
            pending.clear();
            if (!ok)
                return;
        }
    }
    // A last line without its line feed still counts.
    if (discarding) {
        // The input ended inside a long line, which is still refused. The write's outcome no
        // longer matters, as nothing follows.
        const QByteArray out = lineTooLongAnswer();
        writeAll(outFd, out.constData(), out.size());
    } else if (!pending.isEmpty()) {
        answer(pending);
    }
}

} // namespace talvo
