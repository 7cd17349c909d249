#pragma once

// A session bus of the test's own (a dbus-daemon child), so that bus tests never meet the user's
// services or each other's names. Processes the test starts get it through environment().

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryFile>
#include <QThread>

#include <vector>

namespace talvo {

class PrivateBus {
public:
    /// Whether the bus starts the machine's installed services on demand, as a session bus does.
    /// `none` keeps them away, so that a service the test plays is never answered by the real one
    /// (a desktop portal installed on the machine, say).
    enum class Activation { installed, none };

    explicit PrivateBus(Activation activation = Activation::installed) {
        QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")};
        if (activation == Activation::none && m_config.open()) {
            m_config.write(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
            m_config.close();
            arguments << QStringLiteral("--config-file=") + m_config.fileName();
        } else {
            arguments << QStringLiteral("--session");
        }
        m_daemon.start(QStringLiteral("dbus-daemon"), arguments);
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_name = QStringLiteral("private-bus-") + QString::number(reinterpret_cast<quintptr>(this));
    }
    ~PrivateBus() {
        for (QProcess* process : m_children) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(1000);
            delete process;
        }
        if (!m_name.isEmpty())
            QDBusConnection::disconnectFromBus(m_name);
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isUp() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    /// This process's connection to the bus.
    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_address, m_name); }

    /// The system's environment with this bus as the session bus.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return env;
    }

    /// Starts a program on this bus, ended with the bus.
    QProcess* start(const QString& program, const QStringList& arguments) {
        auto* process = new QProcess;
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        m_children.push_back(process);
        return process;
    }

    /// Waits until `name` has an owner on the bus.
    bool waitForName(const QString& name, int timeoutMs = 10000) const {
        QDBusConnection bus = connection();
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (bus.interface()->isServiceRegistered(name))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private:
    QTemporaryFile m_config;
    QProcess m_daemon;
    QString m_address;
    QString m_name;
    std::vector<QProcess*> m_children;
};

} // namespace talvo
