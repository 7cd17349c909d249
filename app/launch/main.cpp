// `talvo`, the command the desktop and the user start. While Talvo runs, a launch only hands its
// request to the running instance over the session bus and ends, without loading the program's
// libraries (only Qt's core and bus modules); otherwise it becomes the program itself by exec, so the
// process, its arguments and its exit status stay those of the launch. Two launches at once may both
// find no instance: the program then settles which one stays, as it does when started directly.

#include "app/launch/CommandNames.h"
#include "app/launch/LaunchRequest.h"
#include "app/launch/SingleInstance.h"

#include "talvo/BuildConfig.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Ends the launch at once, without tearing Qt down. At exit the bus thread could still be reading a
// message from the bus while Qt's registry of types was already gone, and the user's terminal showed
// "Trying to construct an instance of an invalid type" under the launch's own message, in about a quarter
// of the launches. Everything a launch sends goes by blocking calls, so nothing is lost.
[[noreturn]] void finish(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

} // namespace

int main(int argc, char** argv) {
    using namespace talvo;
    QCoreApplication launcher(argc, argv);
    const auto parsed =
        parseLaunchArguments(QCoreApplication::arguments().mid(1), QDir::currentPath(), launchActionNames());
    if (const auto* text = std::get_if<LaunchText>(&parsed)) {
        std::fputs(qPrintable(text->text), stdout);
        finish(0);
    }
    if (const auto* error = std::get_if<LaunchError>(&parsed)) {
        reportLaunchError(*error, QDBusConnection::sessionBus());
        finish(error->exitStatus);
    }

    // Asked straight away: with no instance the bus refuses the call at once, one round trip less than
    // asking first whether the id has an owner.
    const QString appId = QString::fromLatin1(build::appId);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance instance(bus, appId);
    if (instance.forward(std::get<LaunchRequest>(parsed)))
        finish(0);
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(appId).value()) {
        std::fprintf(stderr, "talvo: the running Talvo does not answer\n");
        finish(1);
    }

    // The program lies beside the launcher; argv[0] stays as launched, so the desktop knows the
    // program's windows by the launcher's name.
    const QByteArray program =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/" TALVO_PROGRAM_NAME));
    ::execv(program.constData(), argv);
    std::fprintf(stderr, "talvo: cannot start %s: %s\n", program.constData(), std::strerror(errno));
    finish(1);
}
