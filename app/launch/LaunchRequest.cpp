#include "app/launch/LaunchRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace talvo {

std::variant<LaunchRequest, QString> parseLaunchArguments(const QStringList& arguments,
                                                          const QString& workingFolder,
                                                          const QStringList& actionNames) {
    const QString usage = QStringLiteral("usage: talvo [talvo:URL… | --transcribe FILE… | --action NAME]");
    if (arguments.isEmpty())
        return LaunchRequest{};

    const QString& first = arguments.first();
    if (first == QLatin1String("--transcribe")) {
        if (arguments.size() < 2)
            return usage;
        LaunchRequest request{LaunchRequest::Kind::open, {}, {}};
        for (const QString& path : arguments.mid(1)) {
            const QFileInfo file(QDir(workingFolder), path);
            if (!file.isFile())
                return QStringLiteral("talvo: not a file: %1").arg(path);
            request.uris << QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
        }
        return request;
    }
    if (first == QLatin1String("--action")) {
        if (arguments.size() != 2)
            return usage;
        if (!actionNames.contains(arguments.at(1)))
            return QStringLiteral("talvo: unknown action: %1 (one of: %2)")
                .arg(arguments.at(1), actionNames.join(u", "));
        return LaunchRequest{LaunchRequest::Kind::action, {}, arguments.at(1)};
    }
    LaunchRequest request{LaunchRequest::Kind::open, {}, {}};
    for (const QString& argument : arguments) {
        if (argument.startsWith(u'-'))
            return usage;
        request.uris << argument;
    }
    return request;
}

} // namespace talvo
