#pragma once

// A PulseAudio server of the test's own, on its own socket, so that tests can take it away or give it no
// devices without touching the environment's server.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace talvo::test {

class PrivateSoundServer {
public:
    /// `modules`: lines of a pulseaudio script after the protocol module, e.g. "load-module
    /// module-null-sink".
    explicit PrivateSoundServer(const QStringList& modules) {
        QFile script(m_dir.filePath("server.pa"));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n")
                         .arg(m_dir.filePath("native"))
                         .toUtf8());
        script.write(modules.join('\n').toUtf8() + '\n');
        script.close();
        start();
    }
    ~PrivateSoundServer() { kill(); }

    QString address() const { return "unix:" + m_dir.filePath("native"); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString log() { return QString::fromLocal8Bit(m_process.readAll()); }

    /// Starts the server (again, after kill()) on the same socket with the same modules, and waits until
    /// it answers.
    void start() {
        if (m_process.state() != QProcess::NotRunning)
            return;
        const QString socket = m_dir.filePath("native");
        auto env = QProcessEnvironment::systemEnvironment();
        QDir(m_dir.path()).mkpath("runtime");
        env.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        env.insert("PULSE_RUNTIME_PATH", m_dir.filePath("runtime"));
        env.insert("PULSE_STATE_PATH", m_dir.filePath("state"));
        env.insert("HOME", m_dir.path());
        env.remove("PULSE_SERVER");
        env.remove("DBUS_SESSION_BUS_ADDRESS"); // the bus name belongs to the environment's server
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("pulseaudio",
                        {"--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disallow-exit",
                         "--use-pid-file=false", "-n", "-F", m_dir.filePath("server.pa")});
        m_process.waitForStarted(5000);
        for (int i = 0; i < 250 && m_process.state() == QProcess::Running; ++i) {
            if (QFile::exists(socket) && ctl({"info"}))
                return;
            QTest::qWait(20);
        }
    }

    /// Runs pactl against this server; true on success.
    bool ctl(const QStringList& args) {
        QProcess p;
        p.start("pactl", QStringList{"-s", address()} + args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    /// Takes the server away at once, as a crash would.
    void kill() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace talvo::test
