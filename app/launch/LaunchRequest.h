#pragma once

// What a launch of `talvo` asks for, read from its command line. The first instance carries it out
// itself; a later launch hands it to the first and exits.

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <variant>

namespace talvo {

struct LaunchRequest {
    enum class Kind {
        /// No arguments: bring Talvo back (the main window, presented wherever it is).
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

/// Arguments that ask for nothing Talvo can do: the message for standard error and the exit status.
struct LaunchError {
    QString message;
    int exitStatus = 2;
    /// Shown on the desktop too: files handed over by a file manager's "Open With", whose user sees no
    /// standard error.
    bool showOnDesktop = false;
};

/// `--help` or `--version`: text for standard output and exit status 0, nothing to hand over.
struct LaunchText {
    QString text;
};

/// Writes the error to standard error and, where it asks for that, posts it as a notification on `bus`
/// (waiting briefly, since the launch ends right after).
void reportLaunchError(const LaunchError& error, QDBusConnection bus);

/// The message of a `--transcribe` that is left with no file.
inline const QString noFilesSelected = QStringLiteral("No audio or video files were selected.");

/// Reads the arguments after the program's name: nothing, one or more URLs, `--transcribe FILE…`,
/// `--action NAME` (one of `actionNames`), or `--help` or `--version` first. The files of `--transcribe` are
/// paths (relative to `workingFolder`) or file URLs, each an existing file; other URLs are dropped, and when
/// no file is left the launch fails with noFilesSelected and status 1. Answers the request, or the error when
/// the arguments are wrong, or the text they ask for.
std::variant<LaunchRequest, LaunchError, LaunchText> parseLaunchArguments(const QStringList& arguments,
                                                                          const QString& workingFolder,
                                                                          const QStringList& actionNames);

} // namespace talvo
