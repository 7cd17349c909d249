#include "recordings/YTDLP.h"

#include "recordings/ToolOutput.h"

#include "model/Cancellation.h"
#include "model/Clock.h"
#include "model/UserDefaults.h"
#include "speechmodels/FileDownloader.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <coroutine>
#include <cstdio>
#include <cstring>
#include <memory>

namespace talvo {

using LinkImporter::LinkError;
using namespace std::chrono_literals;

namespace {

// Awaits the process's next change of state. The call is queued, so the coroutine goes on (and may end,
// taking the process with it) outside QProcess's own signal; the slot takes the state alone, because a
// queued call carries no copy of the signal's private tag (a slot that took it would bind a reference
// to nothing).
auto nextStateChange(QProcess& process) {
    struct Awaiter {
        QProcess& process;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) {
            QObject::connect(
                &process, &QProcess::stateChanged, &process,
                [waiting](QProcess::ProcessState) { waiting.resume(); },
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{process};
}

bool isCancellation(const std::exception& error) {
    const auto* download = dynamic_cast<const DownloadError*>(&error);
    return download && download->isCancelled();
}

} // namespace

YTDLP::YTDLP(QNetworkAccessManager& network, UserDefaults& defaults, const Clock& clock, Settings settings)
    : m_network(network), m_defaults(defaults), m_clock(clock), m_settings(std::move(settings)) {}

QString YTDLP::toolPathIn(const QString& libraryFolder) {
    return QDir(libraryFolder).filePath(QStringLiteral("bin/yt-dlp"));
}

QUrl YTDLP::defaultReleaseBase() {
    return QUrl(QStringLiteral(TALVO_YTDLP_RELEASES));
}

QStringList YTDLP::downloadArguments(const QUrl& link, const QString& folder) {
    // No configuration file may add options or commands; "--print" silences the progress lines unless
    // "--progress" asks for them; the folder goes apart from the name template so that a "%" in it stays a
    // "%"; "--" keeps a link from ever being read as an option.
    return {QStringLiteral("--ignore-config"),
            QStringLiteral("--no-playlist"),
            QStringLiteral("--no-warnings"),
            QStringLiteral("--newline"),
            QStringLiteral("--progress"),
            QStringLiteral("--no-part"),
            QStringLiteral("-f"),
            QStringLiteral("bestaudio[ext=m4a]/bestaudio[acodec^=mp4a]/18/best[ext=mp4]"),
            QStringLiteral("-P"),
            QDir(folder).absolutePath(),
            QStringLiteral("-o"),
            QStringLiteral("source.%(ext)s"),
            QStringLiteral("--print"),
            QStringLiteral("before_dl:TITLE\t%(title)s\t%(channel)s\t%(duration)s"),
            QStringLiteral("--print"),
            QStringLiteral("after_move:FILE\t%(filepath)s"),
            QStringLiteral("--no-simulate"),
            QStringLiteral("--"),
            QString::fromUtf8(link.toEncoded())};
}

QString YTDLP::errorDetail(const QString& standardError, int status) {
    const QStringList lines = standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString detail;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->contains(QLatin1String("ERROR"))) {
            detail = *line;
            break;
        }
    }
    if (detail.isNull())
        detail = lines.isEmpty() ? QStringLiteral("yt-dlp stopped (%1)").arg(status) : lines.last();
    return detail.remove(QStringLiteral("ERROR: "));
}

LinkImporter::Fetched YTDLP::readOutput(const QString& output, const QString& folder) {
    LinkImporter::Fetched fetched{QString(), QStringLiteral("YouTube video"), QStringLiteral("YouTube"),
                                  std::nullopt};
    QString path;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields[0] == QLatin1String("TITLE") && fields.size() >= 4) {
            fetched.title = fields[1];
            if (fields[2] != QLatin1String("NA"))
                fetched.source = fields[2];
            bool ok = false;
            const double seconds = fields[3].toDouble(&ok);
            fetched.duration = ok && std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
        } else if (fields[0] == QLatin1String("FILE") && fields.size() >= 2) {
            path = fields[1];
        }
    }
    // The recording refers to its audio by name inside its own folder: a path anywhere else is no audio.
    const QFileInfo file(path);
    const QString target = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty() || !file.isFile() || target.isEmpty() || file.canonicalPath() != target)
        throw LinkError::download(QStringLiteral("YouTube didn't return any audio"));
    fetched.fileName = file.fileName();
    return fetched;
}

bool YTDLP::isInstalled() const {
    const QFileInfo tool(m_settings.toolPath);
    return tool.isFile() && tool.isExecutable();
}

QCoro::Task<> YTDLP::updateLocked(bool scheduled, const Cancellation* cancellation) {
    makeToolFolder();
    const std::unique_ptr<QLockFile> lock = co_await lockTool(cancellation);
    // Another import may have updated the tool while this one waited.
    if (scheduled && !updateDue())
        co_return;
    try {
        co_await run(updateArguments(), {}, cancellation);
    } catch (const std::exception& error) {
        // A failed update leaves the tool as it was; only a cancellation ends the import.
        if (isCancellation(error))
            throw;
    }
    if (scheduled)
        noteUpdated();
}

bool YTDLP::updateDue() const {
    const QVariant stored = m_defaults.value(updatedKey());
    const QDateTime updated = stored.typeId() == QMetaType::QDateTime
                                  ? stored.toDateTime()
                                  : QDateTime::fromString(stored.toString(), Qt::ISODate);
    return updated.isValid() &&
           updated.msecsTo(m_clock.now()) > std::chrono::milliseconds(updateInterval).count();
}

void YTDLP::noteUpdated() {
    m_defaults.setValue(updatedKey(), m_clock.now().toUTC().toString(Qt::ISODate));
}

QCoro::Task<QString> YTDLP::run(QStringList arguments, std::function<void(double)> progress,
                                const Cancellation* cancellation) {
    if (cancellation && cancellation->isCancelled())
        throw DownloadError::cancelledError();

    // Declared before the process, so that they outlive it: a process destroyed while running still
    // delivers its last output on the way.
    ToolOutput output(std::move(progress));
    enum class Stop { no, silent, cancelled } stop = Stop::no;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(m_settings.silenceTimeout);
    QProcess process;
    process.setProgram(m_settings.toolPath);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    const auto kill = [&process, &stop](Stop why) {
        if (stop == Stop::no)
            stop = why;
        process.kill();
    };

    QObject::connect(&silence, &QTimer::timeout, &process, [&] { kill(Stop::silent); });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        silence.start();
        output.addOutput(process.readAllStandardOutput());
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&] {
        silence.start();
        output.addErrors(process.readAllStandardError());
    });
    // Raised from another thread, the cancellation reaches the process through this thread's event loop.
    if (cancellation)
        QObject::connect(cancellation, &Cancellation::cancelled, &process, [&] { kill(Stop::cancelled); });
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &process,
                         [&] { kill(Stop::cancelled); });

    process.start();
    silence.start();
    while (process.state() == QProcess::Starting)
        co_await nextStateChange(process);
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        throw DownloadError(process.errorString());
    // The flag may have been raised between the first look and the connection above.
    if (cancellation && cancellation->isCancelled())
        kill(Stop::cancelled);
    while (process.state() != QProcess::NotRunning)
        co_await nextStateChange(process);
    silence.stop();
    output.addOutput(process.readAllStandardOutput());
    output.addErrors(process.readAllStandardError());
    output.finish();

    switch (stop) {
    case Stop::silent:
        throw LinkError::download(QStringLiteral("yt-dlp stopped responding"));
    case Stop::cancelled:
        throw DownloadError::cancelledError();
    case Stop::no:
        break;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw LinkError::download(errorDetail(output.errors(), process.exitCode()));
    co_return output.text();
}

QCoro::Task<LinkImporter::Fetched> YTDLP::download(QUrl link, QString folder,
                                                   std::function<void(double)> progress,
                                                   const Cancellation* cancellation) {
    if (!isInstalled()) {
        makeToolFolder();
        const std::unique_ptr<QLockFile> lock = co_await lockTool(cancellation);
        // Another import may have installed it while this one waited.
        if (!isInstalled())
            co_await installLocked(cancellation);
    } else if (updateDue()) {
        co_await updateLocked(true, cancellation);
    }

    const QStringList arguments = downloadArguments(link, folder);
    std::optional<QString> output;
    try {
        output = co_await run(arguments, progress, cancellation);
    } catch (const std::exception& error) {
        if (isCancellation(error))
            throw;
    }
    if (!output) {
        // A site change often breaks an older tool: let it update itself, then try once more.
        co_await updateLocked(false, cancellation);
        output = co_await run(arguments, progress, cancellation);
    }
    co_return readOutput(*output, folder);
}

} // namespace talvo
