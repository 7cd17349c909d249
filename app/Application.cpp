#include "Application.h"

#include "QuitSignals.h"

#include "model/Library.h"
#include "model/Prefs.h"
#include "model/SharedStats.h"
#include "model/WidgetRefresh.h"

#include <QApplication>
#include <QDir>

namespace talvo {

void prepareStartup() {
    // The settings copy counts registered defaults as values, so it must run before Prefs exists.
    Library::migrateFromOlderProduct();
    // The widgets' shared container has no owner on Linux but us; the statistics writer creates none.
    if (const auto folder = SharedStatsFile::standard().containerFolder())
        QDir().mkpath(*folder);
}

int runApplication(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals();

    prepareStartup();
    Prefs::shared();
    Library::shared();
    scheduleWidgetRefresh();

    return QApplication::exec();
}

} // namespace talvo
