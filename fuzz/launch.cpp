// The launcher's command line (arguments split at NUL bytes) and the talvo: links it hands over. Files to
// transcribe are existing regular files, given as file URLs; an action is one of the program's; a link
// splits into a scheme that is one, and a query that is what followed the "?".

#include "app/TalvoURL.h"
#include "app/launch/CommandNames.h"
#include "app/launch/LaunchRequest.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

using namespace talvo;

namespace {

// A working folder with a file and a folder in it, so that relative paths find something.
const QString& workingFolder() {
    static const QString folder = [] {
        const QString path = fuzz::scratchFolder() + QStringLiteral("/work");
        QDir().mkpath(path + QStringLiteral("/sub"));
        fuzz::writeFile(path + QStringLiteral("/talk.m4a"), "audio");
        fuzz::writeFile(path + QStringLiteral("/sub/b c.wav"), "audio");
        return path;
    }();
    return folder;
}

void checkLink(const QString& text) {
    const std::optional<URLParts> parts = splitURL(text);
    if (!parts)
        return;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    FUZZ_EXPECT(scheme.match(parts->scheme).hasMatch() && text.startsWith(parts->scheme + u':'),
                text.toStdString());
    if (parts->host)
        FUZZ_EXPECT(!parts->host->isEmpty(), text.toStdString());
    if (parts->query) {
        FUZZ_EXPECT(text.contains(u'?' + *parts->query), text.toStdString());
        for (const QString& name : {QStringLiteral("url"), QString()})
            (void)queryItemValue(*parts->query, name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    QStringList arguments;
    while (!input.atEnd())
        arguments << QString::fromUtf8(input.piece());
    static const QStringList actions = commandNames();

    const auto result = parseLaunchArguments(arguments, workingFolder(), actions);
    if (const auto* error = std::get_if<LaunchError>(&result)) {
        FUZZ_EXPECT(!error->message.isEmpty() && error->exitStatus != 0, "an error without a message");
        return 0;
    }
    if (const auto* text = std::get_if<LaunchText>(&result)) {
        FUZZ_EXPECT(arguments.first() == u"--help" || arguments.first() == u"--version",
                    "help or version text for other arguments");
        FUZZ_EXPECT(!text->text.isEmpty(), "an empty help or version text");
        return 0;
    }
    const LaunchRequest& request = std::get<LaunchRequest>(result);
    switch (request.kind) {
    case LaunchRequest::Kind::reopen:
        FUZZ_EXPECT(arguments.isEmpty(), "arguments ignored");
        break;
    case LaunchRequest::Kind::action:
        FUZZ_EXPECT(actions.contains(request.action), request.action.toStdString());
        break;
    case LaunchRequest::Kind::open:
        FUZZ_EXPECT(!request.uris.isEmpty(), "an open request of nothing");
        for (const QString& uri : request.uris) {
            if (arguments.first() == u"--transcribe") {
                const QUrl url(uri, QUrl::StrictMode);
                FUZZ_EXPECT(url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile(), uri.toStdString());
            } else {
                checkLink(uri);
            }
        }
        break;
    }
    return 0;
}
