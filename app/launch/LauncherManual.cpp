/*
 * Builds the manual of the `talvo` command as one value: synopsis, description, sections and
 * cross-references. The Actions and Links sections take their rows from launchActions() and
 * linkForms(), so they follow the tables behind those calls. Everything else is fixed text that
 * has to be kept in step with the launcher by hand.
 */
#include "app/launch/LauncherManual.h"

#include "app/launch/CommandNames.h"
#include "app/launch/LinkActions.h"

namespace talvo {

ProgramManual launcherManual() {
    ProgramManual manual;
    manual.program = QStringLiteral("talvo");
    manual.summary = QStringLiteral("dictation and transcription for the Linux desktop");
    // The empty form stands for a bare `talvo`, the request that LaunchRequest calls reopen.
    manual.forms = {
        {{}, QStringLiteral("start Talvo, or bring its main window back")},
        {QStringLiteral("talvo:URL…"), QStringLiteral("open links of the talvo: scheme (see Links)")},
        {QStringLiteral("--transcribe FILE…"), QStringLiteral("transcribe audio or video files")},
        {QStringLiteral("--action NAME"), QStringLiteral("run a command (see Actions)")},
    };
    // Appended after the launcher's own forms, so these come last in the list.
    manual.forms += informationForms();
    manual.description = {
        QStringLiteral(
            "Talvo types what you dictate into the application you are working in, and transcribes "
            "meetings, voice notes, audio and video files and links. Everything runs on this computer."),
        QStringLiteral(
            "One Talvo runs per session. While it runs, talvo hands its arguments to it over the "
            "session bus and exits at once; otherwise talvo becomes the program talvo-app, installed "
            "beside it, with the same arguments. The desktop entry starts talvo with a link or an "
            "action, and file managers start it with --transcribe and the files selected."),
    };
    // The exit statuses are written out here, not derived: 2 is LaunchError's default, while 1
    // covers noFilesSelected, a running instance that does not answer and a failed execv. Changing
    // a status in the parser or in the launcher's main means changing its row too.
    manual.sections = {
        {QStringLiteral("Actions"), QStringLiteral("NAME of --action is one of:"), launchActions(), {}, true},
        {QStringLiteral("Links"),
         QStringLiteral("Links of the talvo: scheme, from scripts, the widgets or xdg-open:"),
         linkForms(),
         {},
         true},
        {QStringLiteral("Exit status"),
         {},
         {{QStringLiteral("0"),
           QStringLiteral("the request was handed to the running Talvo, or Talvo ran and quit")},
          {QStringLiteral("1"),
           QStringLiteral("no audio or video file was left to transcribe, the running Talvo "
                          "did not answer, or talvo-app could not be started")},
          {QStringLiteral("2"),
           QStringLiteral("an unknown option or action, or a --transcribe argument that is "
                          "not a file")}},
         {},
         false},
        {QStringLiteral("Files"),
         {},
         {{QStringLiteral("~/.local/share/Talvo/"),
           QStringLiteral("the library: dictations, recordings and speech models ($XDG_DATA_HOME/Talvo)")},
          {QStringLiteral("~/.config/Talvo/Talvo.json"),
           QStringLiteral("the settings ($XDG_CONFIG_HOME/Talvo/Talvo.json)")}},
         {},
         false},
    };
    manual.seeAlso = {QStringLiteral("talvo-mcp(1)"), QStringLiteral("talvo-widgets(1)")};
    return manual;
}

} // namespace talvo
