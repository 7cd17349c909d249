#pragma once

// The names of the application's commands: the menu entries' object names, which the desktop actions
// and `talvo --action NAME` use as well, with the menu's titles. Known without the widgets, so that the
// launcher can refuse an unknown name before it hands anything over, and list them all in its help.

#include "manual/ProgramManual.h"
#include "model/AppState.h"

#include <QString>
#include <QStringList>

namespace talvo {

/// The commands outside the View menu, in menu order.
enum class Command {
    checkForUpdates,
    quit,
    ask,
    toggleDictation,
    recordMeeting,
    newVoiceNote,
    stopRecording,
    bookmark,
    nextLanguage,
    transcribeFile,
    transcribeClipboardLink,
};

QString commandName(Command command);
/// The menu entry's title ("Record Meeting").
QString commandTitle(Command command);
/// The View menu's entry for a section ("show-overview").
QString commandName(SidebarItem section);

/// Every name: the commands in menu order, then one per section in sidebar order.
QStringList commandNames();

/// The desktop entry's actions that are no menu command: they copy the last transcript or dictation.
inline const QString lastTranscriptAction = QStringLiteral("last-transcript");
inline const QString lastDictationAction = QStringLiteral("last-dictation");
inline QStringList desktopActionNames() {
    return {lastTranscriptAction, lastDictationAction};
}

/// Every name `talvo --action` takes, each with what it does: the commands, the sections, then the
/// desktop entry's own actions. The launcher reads its arguments against these names and lists them in
/// its help.
QList<ManualItem> launchActions();
QStringList launchActionNames();

} // namespace talvo
