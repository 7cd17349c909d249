/*
 * Turns the command line into a request to open URIs or run an action, a text, or an error, and
 * reports such errors. Requests for information are looked for before the options. With
 * --transcribe, local paths are resolved and must be existing files; without an option, arguments
 * are passed on as they stand.
 */
#include "app/launch/LaunchRequest.h"

#include "app/launch/LauncherManual.h"

#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace talvo {

void reportLaunchError(const LaunchError& error, QDBusConnection bus) {
    std::fprintf(stderr, "%s\n", qPrintable(error.message));
    if (!error.showOnDesktop || !bus.isConnected())
        return;
    QString body = error.message;
    // The prefix suits a terminal only: "talvo: not a file: a.wav" becomes "Not a file: a.wav" on
    // the desktop.
    if (body.startsWith(QLatin1String("talvo: ")))
        body = body.mid(7);
    body[0] = body[0].toUpper();
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify.setArguments({QStringLiteral("Talvo"), uint(0), QStringLiteral("talvo"),
                         QStringLiteral("Nothing to transcribe"), body, QStringList(), QVariantMap(), -1});
    // Waits at most 3 seconds and ignores the reply, so a missing notification service costs only
    // the pop-up; the text is already on stderr.
    bus.call(notify, QDBus::Block, 3000);
}

std::variant<LaunchRequest, LaunchError, LaunchText> parseLaunchArguments(const QStringList& arguments,
                                                                          const QString& workingFolder,
                                                                          const QStringList& actionNames) {
    const ProgramManual manual = launcherManual();
    const LaunchError usage{usageLine(manual)};
    if (arguments.isEmpty())
        return LaunchRequest{};
    if (auto text = informationRequested(manual, arguments))
        return LaunchText{*text};

    const QString& first = arguments.first();
    if (first == QLatin1String("--transcribe")) {
        LaunchRequest request{LaunchRequest::Kind::open, {}, {}};
        for (const QString& argument : arguments.mid(1)) {
            // Relative paths count from the given folder, not the process's own. The path reading
            // comes first, so a URL is tried only when no such file exists.
            QFileInfo file(QDir(workingFolder), argument);
            if (!file.isFile()) {
                // A file manager may hand over URLs; only local files can be imported.
                const QUrl url(argument, QUrl::StrictMode);
                if (url.isLocalFile())
                    file = QFileInfo(url.toLocalFile());
                else if (url.isValid() && argument.contains(QLatin1String("://")))
                    continue;
            }
            if (!file.isFile())
                return LaunchError{QStringLiteral("talvo: not a file: %1").arg(argument), 2, true};
            request.uris << QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
        }
        // True when no arguments followed the option or when they were nothing but remote URLs,
        // which the loop passes over.
        if (request.uris.isEmpty())
            return LaunchError{noFilesSelected, 1, true};
        return request;
    }
    if (first == QLatin1String("--action")) {
        if (arguments.size() != 2)
            return usage;
        // Both texts go into one arg() call, so a %2 inside the typed name is not replaced.
        if (!actionNames.contains(arguments.at(1)))
            return LaunchError{QStringLiteral("talvo: unknown action: %1 (one of: %2)")
                                   .arg(arguments.at(1), actionNames.join(u", "))};
        return LaunchRequest{LaunchRequest::Kind::action, {}, arguments.at(1)};
    }
    LaunchRequest request{LaunchRequest::Kind::open, {}, {}};
    for (const QString& argument : arguments) {
        // One argument that starts with a dash rejects the whole command line, even after usable
        // ones.
        if (argument.startsWith(u'-'))
            return usage;
        request.uris << argument;
    }
    return request;
}

} // namespace talvo
