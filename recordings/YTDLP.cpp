#include "recordings/YTDLP.h"

#include "model/Cancellation.h"
#include "model/Clock.h"
#include "model/UserDefaults.h"
#include "speechmodels/FileDownloader.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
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

const QString assetName = QStringLiteral("yt-dlp");
const QString sumsName = QStringLiteral("SHA2-256SUMS");
// Enough for the last error lines; a tool that writes megabytes of warnings must not grow memory.
constexpr qsizetype errorTailBytes = 64 * 1024;

LinkError downloaderMissing() {
    return LinkError::download(QStringLiteral("couldn't get the YouTube downloader"));
}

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

// The fraction of the last "[download] N%" line in `text`. Every match begins at a "[download]" tag and no
// match can hold another tag, so the last match is the first one found walking the tags backwards.
std::optional<double> lastProgress(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(\[download\]\s+([\d.]+)%)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QString tag = QStringLiteral("[download]");
    for (qsizetype from = text.size(); from > 0;) {
        const qsizetype at = text.lastIndexOf(tag, from - 1);
        if (at < 0)
            break;
        const QRegularExpressionMatch match = pattern.match(text, at, QRegularExpression::NormalMatch,
                                                            QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            bool ok = false;
            const double percent = match.capturedView(1).toDouble(&ok);
            if (!ok)
                return std::nullopt;
            return percent / 100.0;
        }
        from = at;
    }
    return std::nullopt;
}

// The expected digest of `name` in a sums file of "HEX  NAME" lines (a "*" before the name marks binary
// mode).
std::optional<QByteArray> publishedSum(const QByteArray& sums, const QString& name) {
    static const QRegularExpression line(QStringLiteral(R"(^([0-9a-fA-F]{64}) [ *]?(.+?)\r?$)"),
                                         QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromUtf8(sums));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.captured(2).trimmed() == name)
            return match.captured(1).toLatin1().toLower();
    }
    return std::nullopt;
}

std::optional<QByteArray> fileSum(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

// Waits for the lock beside the tool without holding up the thread's event loop.
QCoro::Task<std::unique_ptr<QLockFile>> lockTool(const QString& toolPath, const Cancellation* cancellation) {
    auto lock = std::make_unique<QLockFile>(toolPath + QStringLiteral(".lock"));
    // A slow install may take minutes; only a holder that has died makes the lock stale.
    lock->setStaleLockTime(0);
    while (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            throw DownloadError(QStringLiteral("Couldn't lock %1.").arg(lock->fileName()));
        if (cancellation && cancellation->isCancelled())
            throw DownloadError::cancelledError();
        co_await QCoro::sleepFor(50ms);
    }
    co_return lock;
}

void makeToolFolder(const QString& toolPath) {
    const QString folder = QFileInfo(toolPath).absolutePath();
    if (!QDir().mkpath(folder))
        throw DownloadError(QStringLiteral("Couldn't create the folder “%1”.").arg(folder));
}

// What one run's output is read for, as it arrives: the progress, the result lines and the tail of standard
// error. The output itself is not kept: a tool may write hundreds of megabytes of progress.
class RunOutput {
public:
    explicit RunOutput(std::function<void(double)> progress) : m_progress(std::move(progress)) {}

    void addOutput(const QByteArray& chunk) {
        if (chunk.isEmpty())
            return;
        // One decoder for the whole run keeps a character whose bytes arrive in two chunks.
        QString text = m_decoder.decode(chunk);
        if (m_skipping) { // the rest of a line too long to be anything we read
            const qsizetype end = text.indexOf(QLatin1Char('\n'));
            if (end < 0)
                return;
            text.remove(0, end + 1);
            m_skipping = false;
        }
        // Only whole lines are read; an unfinished one waits for the rest of it.
        const qsizetype lastEnd = text.lastIndexOf(QLatin1Char('\n'));
        if (lastEnd < 0) {
            keepUnfinished(text);
            return;
        }
        const QString lines = m_unfinished + text.left(lastEnd + 1);
        m_unfinished.clear();
        keepUnfinished(text.sliced(lastEnd + 1));
        readLines(lines);
        if (m_progress) {
            if (const std::optional<double> fraction = lastProgress(lines))
                m_progress(*fraction);
        }
    }

    /// The output has ended: an unfinished last line counts as a line.
    void finish() {
        readLines(m_unfinished);
        m_unfinished.clear();
    }

    void addErrors(const QByteArray& chunk) {
        m_errors += chunk;
        if (m_errors.size() > 2 * errorTailBytes)
            m_errors.remove(0, m_errors.size() - errorTailBytes);
    }

    /// The result lines, the last of each kind.
    QString text() const { return m_title + QLatin1Char('\n') + m_file + QLatin1Char('\n'); }
    QString errors() const { return QString::fromUtf8(m_errors.right(errorTailBytes)); }

private:
    void keepUnfinished(const QString& piece) {
        m_unfinished += piece;
        if (m_unfinished.size() > longestLine) {
            m_unfinished.clear();
            m_skipping = true;
        }
    }

    void readLines(const QString& lines) {
        for (const QStringView line : QStringView(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // A TITLE line without its four fields says nothing (see readOutput).
            if (line.startsWith(QLatin1String("TITLE\t")) && line.count(QLatin1Char('\t')) >= 3)
                m_title = line.toString();
            else if (line.startsWith(QLatin1String("FILE\t")))
                m_file = line.toString();
        }
    }

    // Far longer than any title or path: a longer line is progress noise or garbage.
    static constexpr qsizetype longestLine = 1 << 16;

    std::function<void(double)> m_progress;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_unfinished;
    bool m_skipping = false;
    QString m_title;
    QString m_file;
    QByteArray m_errors;
};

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

QCoro::Task<> YTDLP::install(const Cancellation* cancellation) {
    makeToolFolder(m_settings.toolPath);
    const std::unique_ptr<QLockFile> lock = co_await lockTool(m_settings.toolPath, cancellation);
    co_await installLocked(cancellation);
}

QCoro::Task<> YTDLP::installLocked(const Cancellation* cancellation) {
    const QString toolPath = m_settings.toolPath;
    const auto asset = [this](const QString& name) {
        QUrl url = m_settings.releaseBase;
        url.setPath(url.path() + QLatin1Char('/') + name);
        return url;
    };

    const QByteArray sums = co_await FileDownloader::fetch(m_network, asset(sumsName), cancellation,
                                                           {.maxMemoryBody = 1024 * 1024});
    const std::optional<QByteArray> expected = publishedSum(sums, assetName);
    if (!expected)
        throw downloaderMissing();

    // The new copy is checked beside the old one and replaces it in one rename, so a running import never
    // sees a partly written or unchecked tool.
    const QString staging = toolPath + QStringLiteral(".download");
    struct RemoveStaging {
        QString path;
        ~RemoveStaging() { QFile::remove(path); }
    } removeStaging{staging};
    try {
        co_await FileDownloader::download(m_network, asset(assetName), staging, {}, cancellation, {});
    } catch (const DownloadError& error) {
        if (error.httpStatus())
            throw downloaderMissing();
        throw;
    }
    if (fileSum(staging) != expected)
        throw downloaderMissing();

    QFile file(staging);
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther;
    if (!file.setPermissions(executable))
        throw DownloadError(file.errorString());
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(toolPath).constData()) != 0)
        throw DownloadError(QString::fromLocal8Bit(std::strerror(errno)));
    noteUpdated();
}

QCoro::Task<> YTDLP::updateLocked(bool scheduled, const Cancellation* cancellation) {
    makeToolFolder(m_settings.toolPath);
    const std::unique_ptr<QLockFile> lock = co_await lockTool(m_settings.toolPath, cancellation);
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
    RunOutput output(std::move(progress));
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
        makeToolFolder(m_settings.toolPath);
        const std::unique_ptr<QLockFile> lock = co_await lockTool(m_settings.toolPath, cancellation);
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
