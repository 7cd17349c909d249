#pragma once

// What a launch of `talvo` asks for, read from its command line. The first instance carries it out
// itself; a later launch hands it to the first and exits.

#include <QString>
#include <QStringList>

#include <variant>

namespace talvo {

struct LaunchRequest {
    enum class Kind {
        /// No arguments: bring Talvo back (the main window, when no window is visible).
        reopen,
        /// Links of the "talvo" scheme and file URLs to transcribe.
        open,
        /// A named command (a desktop action, `--action NAME`).
        action,
    };
    Kind kind = Kind::reopen;
    QStringList uris;
    QString action;

    bool operator==(const LaunchRequest&) const = default;
};

/// Reads the arguments after the program's name: nothing, one or more URLs, `--transcribe FILE…`
/// (paths relative to `workingFolder`; each must be an existing file), or `--action NAME` (one of
/// `actionNames`). Answers the request, or a message for the user when the arguments are wrong.
std::variant<LaunchRequest, QString> parseLaunchArguments(const QStringList& arguments,
                                                          const QString& workingFolder,
                                                          const QStringList& actionNames);

} // namespace talvo
