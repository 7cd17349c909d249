// Records the default input to the file named on the command line until it is killed: the recording
// process whose sudden death the tests look at.

#include "audio/MicCapture.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    talvo::MicCapture capture(talvo::systemSoundServer());
    try {
        capture.start(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::puts("recording");
    std::fflush(stdout);
    return app.exec();
}
