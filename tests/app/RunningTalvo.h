#pragma once

// The program itself (`talvo`) on a bus of its own with private folders, reached as other programs reach
// it: `gdbus call` against its intents.

#include "app/IntentsService.h"
#include "app/launch/SingleInstance.h"
#include "fakes/PrivateBus.h"
#include "fakes/Slowdown.h"
#include "model/UserDefaults.h"

#include "talvo/BuildConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace talvo {

inline const QString appId = QString::fromLatin1(build::appId);

/// What a program started with the given arguments printed and how it ended. Waits without blocking
/// this thread's event loop, which serves the calls.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    QElapsedTimer waited;
    waited.start();
    while (process.state() != QProcess::NotRunning && waited.elapsed() < 60000)
        QTest::qWait(10);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

inline QString outcome(const Run& result) {
    if (result.exitCode == 0)
        return u"ok "_qs + result.out;
    static const QRegularExpression error(u"GDBus\\.Error:([^:]+): (.*)"_qs);
    const auto match = error.match(result.err);
    return match.hasMatch() ? u"error %1: %2"_qs.arg(match.captured(1).replace(appId + u'.', u"APP."_qs),
                                                     match.captured(2).section(u'\n', 0, 0))
                            : u"failed "_qs + result.err;
}

/// The program itself (`talvo`) on a bus of its own, with private folders; no model download.
struct RunningTalvo {
    PrivateBus bus;
    QTemporaryDir home;
    QProcessEnvironment env = bus.environment();
    QProcess talvo;

    RunningTalvo() {
        QDir(home.path()).mkpath(u"config/Talvo"_qs);
        QDir(home.path()).mkpath(u"tmp"_qs);
        UserDefaults settings(home.filePath(u"config/Talvo/Talvo.json"_qs));
        // No model download: it would go to the network.
        settings.setValue(u"modelAutoInstallStarted"_qs, true);
        settings.setValue(u"onboarded"_qs, true);
        env.insert(u"XDG_DATA_HOME"_qs, home.filePath(u"data"_qs));
        env.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
        env.insert(u"TMPDIR"_qs, tmp());
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    }
    ~RunningTalvo() {
        if (talvo.state() != QProcess::NotRunning) {
            talvo.kill();
            talvo.waitForFinished();
        }
    }

    QString tmp() const { return home.filePath(u"tmp"_qs); }

    /// Starts it and waits until its intents answer.
    bool start() {
        talvo.setProcessEnvironment(env);
        talvo.setProcessChannelMode(QProcess::ForwardedChannels);
        talvo.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), {});
        if (!talvo.waitForStarted())
            return false;
        QElapsedTimer waited;
        waited.start();
        while (call(u"GetLastDictation"_qs, {}).contains(u"org.freedesktop.DBus.Error"_qs)) {
            if (waited.elapsed() > test::scaledMs(30000))
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    QString call(const QString& method, const QStringList& arguments) const {
        return outcome(
            run(u"gdbus"_qs,
                QStringList{u"call"_qs, u"--address"_qs, bus.address(), u"--dest"_qs, appId,
                            u"--object-path"_qs, SingleInstance::objectPath(appId), u"--timeout"_qs, u"60"_qs,
                            u"--method"_qs, IntentsService::interfaceName() + u'.' + method} +
                    arguments,
                env));
    }

    /// SIGTERM; whether it ended well within `ms`.
    bool terminate(int ms) {
        ::kill(pid_t(talvo.processId()), SIGTERM);
        return talvo.waitForFinished(ms) && talvo.exitStatus() == QProcess::NormalExit &&
               talvo.exitCode() == 0;
    }
};

} // namespace talvo
