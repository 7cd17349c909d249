#pragma once

// The real program on data and settings folders under a home of the test's own and a private bus, so
// that no other Talvo takes its launch over; and what it stores, read back from its files.

#include "fakes/PrivateBus.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

namespace talvo::test {

struct TalvoProcess {
    explicit TalvoProcess(QString homeFolder) : home(std::move(homeFolder)) {}

    QString home;
    PrivateBus bus;
    QProcess process;

    QString data() const { return home + QStringLiteral("/data"); }
    QString config() const { return home + QStringLiteral("/config"); }
    QString recordings() const { return data() + QStringLiteral("/Talvo/Recordings"); }

    bool start(const QStringList& arguments) {
        QProcessEnvironment env = bus.environment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), arguments);
        return process.waitForStarted();
    }
    bool end(int signal) {
        ::kill(pid_t(process.processId()), signal);
        return process.waitForFinished(20000);
    }

    /// The folder of the first recording whose record is stored.
    QString recordingFolder() const {
        QDirIterator it(recordings(), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString folder = it.next();
            if (QFile::exists(folder + QStringLiteral("/recording.json")))
                return folder;
        }
        return {};
    }
};

/// The stored record in `folder`; empty when there is none.
inline QJsonObject storedRecord(const QString& folder) {
    QFile file(folder + QStringLiteral("/recording.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace talvo::test
