/*
 * Maps commands and sidebar sections to fixed names and titles, and builds the lists of names from
 * them. Commands are looked up by position in one table, section names through a switch. The lists
 * join both, in table order and then sidebar order, and launchActions() adds two copy actions that
 * commandNames() leaves out.
 */
#include "app/launch/CommandNames.h"

#include "model/SidebarTitles.h"

#include <iterator>

namespace talvo {

namespace {

// The name is read as Latin-1 and the title as UTF-8, since titles may hold characters such as the
// ellipsis.
struct CommandEntry {
    Command command;
    const char* name;
    const char* title;
};

// In menu order, one per command.
constexpr CommandEntry commandTable[] = {
    {Command::checkForUpdates, "check-for-updates", "Check for Updates…"},
    {Command::quit, "quit", "Quit Talvo"},
    {Command::ask, "ask", "Ask Talvo"},
    {Command::toggleDictation, "toggle-dictation", "Start or Stop Hands-free Dictation"},
    {Command::recordMeeting, "record-meeting", "Record Meeting"},
    {Command::newVoiceNote, "new-voice-note", "New Voice Note"},
    {Command::stopRecording, "stop-recording", "Stop Recording"},
    {Command::bookmark, "bookmark", "Bookmark This Moment"},
    {Command::nextLanguage, "next-language", "Next Dictation Language"},
    {Command::transcribeFile, "transcribe-file", "Transcribe File…"},
    {Command::transcribeClipboardLink, "transcribe-clipboard-link", "Transcribe Link from Clipboard"},
};
// entry() uses the enum value as index, so the rows must follow the enum's order. This checks only
// the number of rows, against the last enumerator; a command added after that one must be named
// here instead.
static_assert(std::size(commandTable) == std::size_t(Command::transcribeClipboardLink) + 1);

const CommandEntry& entry(Command command) {
    return commandTable[std::size_t(command)];
}

} // namespace

QString commandName(Command command) {
    return QString::fromLatin1(entry(command).name);
}

QString commandTitle(Command command) {
    return QString::fromUtf8(entry(command).title);
}

QString commandName(SidebarItem section) {
    // With no default label, compilers can warn when a section is missing; a value outside the
    // enum gives an empty name.
    switch (section) {
    case SidebarItem::overview:
        return QStringLiteral("show-overview");
    case SidebarItem::history:
        return QStringLiteral("show-history");
    case SidebarItem::meetings:
        return QStringLiteral("show-meetings");
    case SidebarItem::notes:
        return QStringLiteral("show-notes");
    case SidebarItem::files:
        return QStringLiteral("show-files");
    case SidebarItem::ask:
        return QStringLiteral("show-ask");
    case SidebarItem::vocabulary:
        return QStringLiteral("show-vocabulary");
    }
    return {};
}

QStringList commandNames() {
    QStringList names;
    for (const CommandEntry& command : commandTable)
        names << QString::fromLatin1(command.name);
    for (SidebarItem item : allSidebarItems)
        names << commandName(item);
    return names;
}

QList<ManualItem> launchActions() {
    QList<ManualItem> actions;
    for (const CommandEntry& command : commandTable)
        actions.append({QString::fromLatin1(command.name), QString::fromUtf8(command.title)});
    for (SidebarItem item : allSidebarItems)
        actions.append({commandName(item), QStringLiteral("Show %1").arg(sidebarTitle(item))});
    actions.append({lastTranscriptAction, QStringLiteral("Copy the Last Transcript")});
    actions.append({lastDictationAction, QStringLiteral("Copy the Last Dictation")});
    return actions;
}

QStringList launchActionNames() {
    QStringList names;
    // Taken from launchActions(), so the plain names and the described ones cannot drift apart.
    for (const ManualItem& action : launchActions())
        names << action.term;
    return names;
}

} // namespace talvo
