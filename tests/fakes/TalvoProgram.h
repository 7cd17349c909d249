#pragma once

// The real program started on a test desktop for an end-to-end test or benchmark: a private home with
// its settings, its entry points on the session bus, its dictation history, and its panels as XWayland
// or X11 windows. Speech for its microphone comes from espeak-ng.

#include "fakes/Slowdown.h"
#include "model/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace talvo::test {

inline QByteArray runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

/// "hello world" as the microphone would hear it, 16 kHz mono with a little silence around it.
inline QString makeSpeech(const QTemporaryDir& dir) {
    const QString wav = dir.filePath("speech22k.wav");
    const QString speech = dir.filePath("speech.wav");
    runProgram("espeak-ng", {"-v", "en-us", "-s", "150", "-w", wav, "hello world"});
    runProgram("sox", {"-D", wav, "-r", "16000", "-c", "1", "-b", "16", speech, "pad", "0.3", "0.3"});
    return speech;
}

/// Plays `wav` into the default microphone in real time, running the caller's events meanwhile.
inline void speak(const QString& wav) {
    QProcess play;
    play.start("paplay", {"--latency-msec=20", "-d", "micfeed", wav});
    play.waitForStarted();
    while (!play.waitForFinished(20))
        QCoreApplication::processEvents();
}

enum class Panel {
    /// Override-redirect: the heads-up panel.
    unmanaged,
    /// Managed and kept above the others by the window manager: the mini recorder.
    keptAbove,
};

/// Windows come and go while they are looked at: an error about one that went is no failure.
inline void ignoreVanishedWindows() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

/// Whether process `pid` shows a viewable top-level X window of `kind`.
inline bool panelShown(Display* display, qint64 pid, Panel kind) {
    ignoreVanishedWindows();
    const auto property = [display](Window window, const char* name, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QList<long> values;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                               &actual, &format, &items, &after, &data) == Success &&
            data) {
            if (format == 32)
                values = QList<long>(reinterpret_cast<const long*>(data),
                                     reinterpret_cast<const long*>(data) + items);
            XFree(data);
        }
        return values;
    };
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    const long above = long(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (property(children[i], "_NET_WM_PID", XA_CARDINAL) != QList<long>{long(pid)})
            continue;
        shown = kind == Panel::unmanaged
                    ? bool(attributes.override_redirect)
                    : !attributes.override_redirect &&
                          property(children[i], "_NET_WM_STATE", XA_ATOM).contains(above);
    }
    if (children)
        XFree(children);
    return shown;
}

class TalvoProgram {
public:
    QTemporaryDir home;
    QProcess process;

    QString dataPath() const { return home.path() + "/data"; }

    /// Writes `settings` and a desktop file for this program (so the front application has a name
    /// and an id), then starts the program and waits until it is up.
    bool start(const QVariantMap& settings, const QString& ownDesktopName) {
        QDir().mkpath(home.path() + "/config/Talvo");
        UserDefaults defaults(home.path() + "/config/Talvo/Talvo.json");
        for (auto it = settings.begin(); it != settings.end(); ++it)
            defaults.setValue(it.key(), it.value());
        QDir().mkpath(dataPath() + "/applications");
        QFile entry(dataPath() + "/applications/" + QCoreApplication::applicationName() + ".desktop");
        if (!entry.open(QIODevice::WriteOnly))
            return false;
        entry.write("[Desktop Entry]\nType=Application\nName=" + ownDesktopName.toUtf8() +
                    "\nExec=" + QCoreApplication::applicationName().toUtf8() + "\n");
        entry.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataPath());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        // The program picks its windows' platform itself.
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), {});
        if (!process.waitForStarted())
            return false;
        // Up once its first widget refresh is written.
        return QTest::qWaitFor(
            [this] {
                const QStringList shared = QDir(dataPath()).entryList({"*.talvo.shared"}, QDir::Dirs);
                return shared.size() == 1 && !QDir(dataPath() + "/" + shared[0]).isEmpty();
            },
            scaledMs(60000));
    }

    void stop() {
        process.terminate();
        process.waitForFinished(10000);
    }

    /// Calls `method` of the program's intents on the session bus; the error text, empty on success.
    QString intent(const QString& method) {
        const QDBusMessage call = QDBusMessage::createMethodCall("app.talvo.Talvo", "/app/talvo/Talvo",
                                                                 "app.talvo.Talvo.Intents", method);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
        return reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorMessage() + " ";
    }

    /// The dictation history, newest first.
    QJsonArray dictations() const {
        QFile file(dataPath() + "/Talvo/dictations.json");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    /// Processor time the program has used so far, in clock ticks.
    qint64 cpuTicks() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
    }
};

} // namespace talvo::test
