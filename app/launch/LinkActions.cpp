/*
 * Maps the host of a link to an action and lists the same links for the manual, both from one
 * table. A new row therefore becomes reachable and documented at once.
 */
#include "app/launch/LinkActions.h"

namespace talvo {

namespace {

struct LinkEntry {
    LinkAction action;
    const char* host;
    /// After the host: what the action reads from the link.
    const char* query;
    const char* text;
};

// The rows appear in the manual in this order. Hosts and texts are read as Latin-1, so keep them
// to that range.
constexpr LinkEntry linkTable[] = {
    {LinkAction::note, "note", "", "start a voice note"},
    {LinkAction::meeting, "meeting", "", "start recording a meeting"},
    {LinkAction::stop, "stop", "", "stop the recording"},
    {LinkAction::dictate, "dictate", "", "start or stop hands-free dictation"},
    {LinkAction::history, "history", "", "show the dictation history"},
    {LinkAction::transcribe, "transcribe", "?url=LINK",
     "transcribe the audio or video at LINK (percent-encoded)"},
    {LinkAction::ask, "ask", "", "show Ask Talvo"},
    {LinkAction::open, "open", "", "show the main window (so does a link of any other name)"},
};

} // namespace

LinkAction linkAction(const std::optional<QString>& host) {
    if (host) {
        for (const LinkEntry& link : linkTable)
            if (*host == QLatin1String(link.host))
                return link.action;
    }
    // Reached without a host and for an unmatched one: "Note" differs from "note" in case and so
    // opens the main window.
    return LinkAction::open;
}

QList<ManualItem> linkForms() {
    QList<ManualItem> forms;
    for (const LinkEntry& link : linkTable)
        forms.append({QStringLiteral("talvo://%1%2").arg(QLatin1String(link.host), QLatin1String(link.query)),
                      QString::fromLatin1(link.text)});
    return forms;
}

} // namespace talvo
