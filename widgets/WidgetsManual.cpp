/*
 * Fills in the manual of talvo-widgets as plain data: the usage forms, the description, the
 * sections and the related page. The texts repeat by hand what the program does elsewhere, so a
 * change to its options, exit codes or file locations has to be made here as well.
 */
#include "widgets/WidgetsManual.h"

#include "talvo/BuildConfig.h"

namespace talvo {

ProgramManual widgetsManual() {
    ProgramManual manual;
    manual.program = QStringLiteral("talvo-widgets");
    manual.summary = QStringLiteral("Talvo's desktop widgets");
    manual.forms = {
        {{}, QStringLiteral("show the widgets placed on the desktop, or the chooser when there are none")},
        {QStringLiteral("--add"), QStringLiteral("open the chooser to place another widget")},
    };
    // Appended after the assignment above, which would otherwise overwrite these forms; they are
    // listed last.
    manual.forms += informationForms();
    manual.description = {
        QStringLiteral(
            "talvo-widgets shows Talvo's widgets on the desktop, below other windows and on every "
            "workspace: Words Today, Quick Record and This Week. They show the statistics that Talvo "
            "writes, and their buttons start and stop recordings through links of the talvo: scheme."),
        QStringLiteral(
            "One talvo-widgets runs per session: a second one started with --add opens the chooser of "
            "the first and exits. The desktop entry's \"Add Widget…\" and Talvo's settings start it so."),
    };
    // The widgets.json and autostart paths are typed out, not taken from
    // WidgetPlacements::standardPath and WidgetAutostart::path, so they must be kept equal to
    // those. Only the statistics path is filled in, with the build's application group.
    manual.sections = {
        {QStringLiteral("Exit status"),
         {},
         {{QStringLiteral("0"),
           QStringLiteral("the widgets were closed, or the running talvo-widgets was asked")},
          {QStringLiteral("2"), QStringLiteral("an unknown argument")}},
         {},
         false},
        {QStringLiteral("Files"),
         {},
         {{QStringLiteral("~/.config/Talvo/widgets.json"), QStringLiteral("the widgets placed and where")},
          {QStringLiteral("~/.local/share/%1/widget-stats.json").arg(QLatin1String(build::appGroup)),
           QStringLiteral("the statistics Talvo writes for the widgets")},
          {QStringLiteral("~/.config/autostart/talvo-widgets.desktop"),
           QStringLiteral("starts the widgets at login while any is placed")}},
         {QStringLiteral(
             "~/.config and ~/.local/share stand for $XDG_CONFIG_HOME and $XDG_DATA_HOME where those "
             "are set.")},
         false},
    };
    manual.seeAlso = {QStringLiteral("talvo(1)")};
    return manual;
}

} // namespace talvo
