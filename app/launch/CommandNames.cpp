#include "app/launch/CommandNames.h"

namespace talvo {

QString commandName(Command command) {
    switch (command) {
    case Command::checkForUpdates:
        return QStringLiteral("check-for-updates");
    case Command::quit:
        return QStringLiteral("quit");
    case Command::ask:
        return QStringLiteral("ask");
    case Command::toggleDictation:
        return QStringLiteral("toggle-dictation");
    case Command::recordMeeting:
        return QStringLiteral("record-meeting");
    case Command::newVoiceNote:
        return QStringLiteral("new-voice-note");
    case Command::stopRecording:
        return QStringLiteral("stop-recording");
    case Command::bookmark:
        return QStringLiteral("bookmark");
    case Command::nextLanguage:
        return QStringLiteral("next-language");
    case Command::transcribeFile:
        return QStringLiteral("transcribe-file");
    case Command::transcribeClipboardLink:
        return QStringLiteral("transcribe-clipboard-link");
    }
    return {};
}

QString commandName(SidebarItem section) {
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
    for (int c = 0; c <= int(Command::transcribeClipboardLink); ++c)
        names << commandName(Command(c));
    for (SidebarItem item : allSidebarItems)
        names << commandName(item);
    return names;
}

} // namespace talvo
