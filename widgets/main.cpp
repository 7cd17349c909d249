// talvo-widgets [--add | --help | --version]: shows the placed desktop widgets over the statistics file
// the application writes. --add (or no placed widget) opens the chooser; a second start hands --add to the
// running one.

#include "platform/linux/X11DesktopWidgetWindow.h"
#include "widgets/ApplicationOpener.h"
#include "widgets/StatsSource.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetsManual.h"

#include "talvo/BuildConfig.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <cstdio>

using namespace talvo;

int main(int argc, char** argv) {
    // Arguments first, so that help or a wrong one is answered without a display.
    const ProgramManual manual = widgetsManual();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto text = informationRequested(manual, arguments)) {
        std::fputs(qPrintable(*text), stdout);
        return 0;
    }
    bool add = false;
    for (const QString& argument : arguments) {
        if (argument != QLatin1String("--add")) {
            std::fprintf(stderr, "%s\n", qPrintable(usageLine(manual)));
            return 2;
        }
        add = true;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("talvo-widgets"));
    app.setQuitOnLastWindowClosed(false);

    const QString service = QString::fromLatin1(build::appId) + QStringLiteral(".Widgets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && !bus.registerService(service)) {
        // One instance: the running one opens its chooser.
        if (add) {
            bus.call(QDBusMessage::createMethodCall(service, QStringLiteral("/WidgetHost"),
                                                    QString::fromLatin1(build::appId) +
                                                        QStringLiteral(".WidgetHost"),
                                                    QStringLiteral("add")),
                     QDBus::Block, 5000);
        }
        return 0;
    }

    StatsSource source(SharedStatsFile::standard(), Clock::system(), bus);
    WidgetHost::Options options;
    options.placementsPath = WidgetPlacements::standardPath();
    options.autostartFolder = WidgetAutostart::standardFolder();
    options.program = QCoreApplication::applicationFilePath();
    // Not through the desktop's URL handler: without Talvo's desktop entries there is none for talvo: links.
    const ApplicationOpener opener(bus, QString::fromLatin1(build::appId), ApplicationOpener::launcherBesideApplication());
    options.opener = [opener](const QUrl& url) { return opener.open(url); };
    options.decorate = [](QWindow& window) { markAsDesktopWidget(window); };
    WidgetHost host(options, source, Clock::system());
    if (bus.isConnected())
        bus.registerObject(QStringLiteral("/WidgetHost"), &host, QDBusConnection::ExportScriptableSlots);
    host.start(add);
    return app.exec();
}
