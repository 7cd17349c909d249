// The recorder's file and link imports.

#include "recordings/Recorder.h"

#include "model/PoolWork.h"
#include "model/AppState.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/LinkImporterTypes.h"
#include "recordings/LinkImporter.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace talvo {

namespace {

QString withoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Copies `source` to `destination` in blocks of the link importer's size, so memory stays flat whatever
// the file's size. Nothing is left at `destination` when the copy fails. Throws the reason.
struct CopyError : std::exception {
    explicit CopyError(QString reason) : reason(std::move(reason)) {}
    QString reason;
};

void copyFile(const QString& source, const QString& destination) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw CopyError(in.errorString());
    QSaveFile out(destination);
    // Unbuffered: the blocks are large already, and a refused write reports its reason at once.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw CopyError(out.errorString());
    QByteArray block(LinkImporter::chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            throw CopyError(in.errorString());
        if (n == 0)
            break;
        // A short write is retried: the next attempt reports why the disk refused the rest.
        for (qint64 at = 0; at < n;) {
            const qint64 written = out.write(block.constData() + at, n - at);
            if (written <= 0)
                throw CopyError(out.errorString());
            at += written;
        }
    }
    if (!out.commit())
        throw CopyError(out.errorString());
}

// Not a coroutine: the paths are moved into the pool's lambda before any coroutine frame exists.
QCoro::Task<std::optional<QString>> copyOnPool(QString source, QString destination) {
    return onPool<std::optional<QString>>([source = std::move(source), destination = std::move(destination)] {
        try {
            copyFile(source, destination);
        } catch (const CopyError& error) {
            return std::optional<QString>(error.reason);
        }
        return std::optional<QString>();
    });
}

} // namespace

QString Recorder::notALinkMessage() {
    return QStringLiteral("That doesn't look like a link");
}

QString Recorder::downloadingStage() {
    return QStringLiteral("Downloading audio…");
}

QString Recorder::copyFailedPrefix() {
    return QStringLiteral("Couldn't copy the file: ");
}

QString Recorder::folderOf(const QUuid& id) const {
    return m_services.library->recordingsURL() + u'/' + uuidText(id);
}

// ---- files ----------------------------------------------------------------------------------------

void Recorder::importFile(const QList<QUrl>& files) {
    QList<Recording> records;
    QStringList sources;
    for (const QUrl& file : files) {
        const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
        const QString name = QFileInfo(path).fileName();
        Recording recording;
        recording.id = QUuid::createUuid();
        recording.kind = RecordingKind::file;
        recording.title = withoutExtension(name);
        recording.date = m_services.clock->now();
        recording.sourceFileName = name;
        recording.status = Recording::Status::transcribing;
        // A folder that cannot be made shows as the copy failing.
        QDir().mkpath(folderOf(recording.id));
        records << recording;
        // Only local files are read; any other address fails like a missing file.
        sources << (file.isLocalFile() ? path : QString());
    }
    copyFiles(std::move(records), std::move(sources));
}

// One copy after another, so the records arrive, are queued and are selected in the order given.
QCoro::Task<> Recorder::copyFiles(QList<Recording> records, QStringList sources) {
    QPointer<Recorder> self(this);
    for (qsizetype i = 0; i < records.size(); ++i) {
        Recording recording = records[i];
        const QString extension = extensionOf(recording.sourceFileName.value_or(QString())).toLower();
        const QString stored = QStringLiteral("source.") + (extension.isEmpty() ? QStringLiteral("m4a") : extension);
        // Plain statements around the await: GCC 12 miscompiles an await inside a conditional expression.
        std::optional<QString> failure = QStringLiteral("The file is not on this computer.");
        if (!sources[i].isEmpty())
            failure = co_await copyOnPool(sources[i], folderOf(recording.id) + u'/' + stored);
        if (!self)
            co_return;
        if (failure) {
            recording.status = Recording::Status::failed;
            recording.errorMessage = copyFailedPrefix() + *failure;
        } else {
            recording.audioFiles = {stored};
        }
        m_services.library->upsertRecording(recording);
        if (!failure)
            emit readyForProcessing(recording.id);
        if (m_services.appState)
            m_services.appState->selectRecording(recording.id);
    }
}

// ---- links ----------------------------------------------------------------------------------------

void Recorder::importLink(const QString& text) {
    const std::optional<QUrl> usable = LinkImporter::linkFromText(text);
    if (!usable) {
        alert(notALinkMessage(), LinkImporter::LinkError::unsupported().message());
        return;
    }
    const QUrl& link = *usable;

    Recording recording;
    recording.id = QUuid::createUuid();
    recording.kind = RecordingKind::file;
    recording.title = LinkImporter::hostOrLink(link);
    recording.date = m_services.clock->now();
    if (!link.host().isEmpty())
        recording.sourceFileName = link.host();
    recording.status = Recording::Status::transcribing;
    recording.stage = downloadingStage();
    recording.sourceURL = link.toString(QUrl::FullyEncoded);
    QDir().mkpath(folderOf(recording.id));
    m_services.library->upsertRecording(recording);
    if (m_services.appState)
        m_services.appState->selectRecording(recording.id);
    fetchLink(link, recording.id);
}

QCoro::Task<> Recorder::fetchLink(QUrl link, QUuid id) {
    QPointer<Recorder> self(this);
    // Called on the fetcher's thread: each report becomes its own main-thread task. The fetcher ends
    // before the recorder does, so `this` is still there when a report is posted.
    auto progress = [this, id](double fraction) {
        QMetaObject::invokeMethod(
            this, [this, id, fraction] { m_services.library->setProgress(id, fraction); }, Qt::QueuedConnection);
    };
    std::optional<LinkImporter::Fetched> fetched;
    std::exception_ptr failure;
    if (!m_services.links) {
        m_services.library->failLinkImport(id, LinkImporter::LinkError::unsupported());
        co_return;
    }
    // The download begins once the record is on disk, so a crash meanwhile never leaves audio that no
    // record names; a record left downloading is taken up again at the next start.
    co_await m_services.library->written();
    if (!self)
        co_return;
    try {
        fetched = co_await m_services.links->fetch(link, folderOf(id), progress);
    } catch (const DownloadError& error) {
        if (!error.isCancelled())
            failure = std::current_exception();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Cancelled means the application is going: the record stays as it is, to be fetched again at the
    // next start.
    if (!self || (!fetched && !failure))
        co_return;
    Library& library = *m_services.library;
    if (fetched) {
        library.applyFetchedLink(id, *fetched);
        // The user may have deleted the recording meanwhile.
        if (library.findRecording(id))
            emit readyForProcessing(id);
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        library.failLinkImport(id, error);
    }
}

} // namespace talvo
