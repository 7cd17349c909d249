/*
 * Assembles the help and manual text of talvo-mcp as one ProgramManual value, most of it fixed
 * prose. The list of tools is read from McpServer::toolTable(), which needs no server object and
 * touches no library, so help can be shown before anything is started. The paths and the exit
 * status are plain text and have to be kept in step by hand with the code they describe.
 */
#include "mcp/McpManual.h"

#include "mcp/McpServer.h"

namespace talvo {

ProgramManual mcpManual() {
    ProgramManual manual;
    manual.program = QStringLiteral("talvo-mcp");
    manual.summary = QStringLiteral("MCP server through which AI applications read the Talvo library");
    manual.forms = {{{}, QStringLiteral("serve MCP on standard input and output until the input ends")}};
    // Appended with += because the assignment above sets the list; the other way round it would
    // wipe these forms out.
    manual.forms += informationForms();
    manual.description = {
        QStringLiteral(
            "An AI application (an MCP client) starts talvo-mcp and writes JSON-RPC 2.0 messages to "
            "its standard input, one per line; talvo-mcp answers each request on standard output, in "
            "order, and writes nothing to standard error. Its tools search and read the meetings, "
            "voice notes, transcribed files and dictations of the Talvo library; they change nothing."),
        QStringLiteral(
            "Talvo's Settings, under Integrations, switch this access on and off for each kind of item "
            "and show the command line that registers talvo-mcp with an AI application. Arguments are "
            "ignored, except --help or --version as the first."),
    };
    // The fields are filled by position, so empty braces hold the place of those left out.
    ManualSection tools{QStringLiteral("Tools"), {}, {}, {}, false};
    // This is the table that tools/list answers from, so a tool added there appears here with the
    // same wording. The input schema is left out.
    for (const QJsonValue& tool : McpServer::toolTable()) {
        const QJsonObject entry = tool.toObject();
        tools.items.append({entry.value(u"name").toString(), entry.value(u"description").toString()});
    }
    manual.sections = {
        tools,
        {QStringLiteral("Exit status"),
         {},
         {{QStringLiteral("0"), QStringLiteral("the input ended")}},
         {},
         false},
        {QStringLiteral("Files"),
         {},
         {{QStringLiteral("~/.local/share/Talvo/mcp.json"),
           QStringLiteral("which kinds of item AI applications may read, as the settings set them; read "
                          "before every tool call")},
          {QStringLiteral("~/.local/share/Talvo/mcp-log.jsonl"),
           QStringLiteral("one line per tool call: the time, the client, the tool and what it asked for")}},
         {QStringLiteral("The folder is $XDG_DATA_HOME/Talvo where XDG_DATA_HOME is set.")},
         false},
    };
    manual.seeAlso = {QStringLiteral("talvo(1)")};
    return manual;
}

} // namespace talvo
