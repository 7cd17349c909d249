#pragma once

// The command-line downloader that fetches YouTube audio. It is not shipped with Talvo: the first YouTube
// import downloads its platform-independent release (a Python program run by the system's python3) into
// the library's "bin" folder, checked against the release's published SHA-256 sums. From then on a download
// lets the tool update itself when the last update is more than a week old, and once more before the single
// retry of a failed download.
//
// Runs happen in the calling thread's event loop (QProcess, never through a shell); the caller's progress
// callback is called from that thread. Installs and self-updates are serialised across imports and processes
// by a lock file beside the tool, since all of them share the one file.

#include "model/LinkImporterTypes.h"

#include <QCoroTask>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace talvo {

class Cancellation;
class Clock;
class UserDefaults;

class YTDLP {
public:
    struct Settings {
        /// The tool's file: "bin/yt-dlp" inside the library folder (see `toolPathIn`).
        QString toolPath;
        /// The folder of the latest release's assets; the tool is "yt-dlp" in it, its sums "SHA2-256SUMS".
        QUrl releaseBase = defaultReleaseBase();
        /// A run that writes nothing for this long is stopped.
        std::chrono::milliseconds silenceTimeout = std::chrono::seconds(300);
    };

    /// `defaults` holds "ytdlpUpdated"; `clock` dates the updates.
    YTDLP(QNetworkAccessManager& network, UserDefaults& defaults, const Clock& clock, Settings settings);

    /// Time between scheduled self-updates.
    static constexpr std::chrono::seconds updateInterval{604800};
    /// The user default holding the date of the last install or scheduled update.
    static QString updatedKey() { return QStringLiteral("ytdlpUpdated"); }
    static QString toolPathIn(const QString& libraryFolder);
    /// The public release folder, unless the build configured another.
    static QUrl defaultReleaseBase();

    /// The download command line: audio of `link` into `folder` as "source.<ext>", with the title, channel,
    /// duration and final path printed on tagged lines.
    static QStringList downloadArguments(const QUrl& link, const QString& folder);
    static QStringList updateArguments() { return {QStringLiteral("-U")}; }
    /// The error detail of a run that exited with `status`: the last standard-error line naming an error,
    /// else its last line, else "yt-dlp stopped (N)", without any "ERROR: ".
    static QString errorDetail(const QString& standardError, int status);
    /// Reads the tagged lines of a download's output. The file must exist directly inside `folder`.
    /// Throws `LinkError::download` when there is none.
    static LinkImporter::Fetched readOutput(const QString& output, const QString& folder);

    /// True when the tool's file exists and is executable.
    bool isInstalled() const;
    /// Downloads the release, checks it against the release's sums and puts it in place in one step.
    /// A failed install keeps any previous copy.
    QCoro::Task<> install(const Cancellation* cancellation = nullptr);
    /// Runs the tool with `arguments` and returns the result lines of its standard output (the last
    /// "TITLE" and "FILE" lines); the rest is read as it comes and not kept. `progress` (optional) receives
    /// the fraction of the last "[download] N%" line of each chunk's whole lines. Fails with `LinkError::download` and the
    /// error detail on a non-zero exit, with "yt-dlp stopped responding" when the tool writes nothing for
    /// the silence timeout, and with a cancelled `DownloadError` when `cancellation` is raised or the
    /// application quits; the process is killed in the last two cases.
    QCoro::Task<QString> run(QStringList arguments, std::function<void(double)> progress = {},
                             const Cancellation* cancellation = nullptr);
    /// Installs or updates the tool as scheduled, downloads `link`'s audio into `folder` (one retry after a
    /// self-update) and returns what the tool reported.
    QCoro::Task<LinkImporter::Fetched> download(QUrl link, QString folder,
                                                std::function<void(double)> progress,
                                                const Cancellation* cancellation = nullptr);

private:
    QCoro::Task<> installLocked(const Cancellation* cancellation);
    QCoro::Task<> updateLocked(bool scheduled, const Cancellation* cancellation);
    bool updateDue() const;
    void noteUpdated();

    QNetworkAccessManager& m_network;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    Settings m_settings;
};

} // namespace talvo
