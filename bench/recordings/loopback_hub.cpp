// A loopback server in a process of its own, for benchmarks that measure the memory of the process that
// downloads: serves one generated body of SIZE bytes at TARGET with the media type TYPE on 127.0.0.1,
// prints its base address on one line, and serves until its standard input closes or its parent ends.
//
//     loopback_hub TARGET SIZE TYPE

#include "fakes/FakeHub.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using talvo::testing::FakeHub;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool sized = false;
    const qint64 size = args.value(2).toLongLong(&sized);
    if (args.size() != 4 || !args[1].startsWith(u'/') || !sized || size < 0) {
        std::fprintf(stderr, "usage: loopback_hub TARGET SIZE TYPE\n");
        return 2;
    }
    // A benchmark that dies must not leave its server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        return 1;

    FakeHub hub;
    auto response = FakeHub::Response::answer(200);
    response.generatedSize = size;
    response.contentType = args[3].toUtf8();
    hub.setResponse(args[1], response);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    std::printf("%s\n", qPrintable(hub.baseUrl().toString()));
    std::fflush(stdout);
    return app.exec();
}
