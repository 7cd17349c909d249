#include "app/Intents.h"

#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/RecorderControl.h"

#include "model/PoolWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace talvo {

namespace {

/// Handed-over data that could not be copied to the temporary file.
class CopyError : public UserError {
public:
    CopyError(QString name, QString reason) : m_name(std::move(name)), m_reason(std::move(reason)) {}
    QString message() const override {
        return QStringLiteral("Couldn't copy “%1”: %2").arg(m_name, m_reason);
    }

private:
    QString m_name;
    QString m_reason;
};

/// Copies what `fd` holds from its current position to its end into a new file at `path`. Blocking.
void copyToFile(int fd, const QString& path, const QString& name) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw CopyError(name, out.errorString());
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CopyError(name, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (out.write(buffer, n) != n)
            throw CopyError(name, out.errorString());
    }
    if (!out.flush())
        throw CopyError(name, out.errorString());
}

/// The copy, run on the pool. Made outside the coroutine: GCC 12 mishandles temporaries with destructors
/// inside a co_await expression, so coroutines here await only named tasks.
QCoro::Task<> copyOnPool(int fd, const QString& path, const QString& name) {
    return onPool<void>([fd, path, name] { copyToFile(fd, path, name); });
}

} // namespace

QString IntentError::message() const {
    switch (m_case) {
    case Case::nothingYet:
        return QStringLiteral("There's nothing in Talvo yet.");
    case Case::notRecording:
        return QStringLiteral("Talvo isn't recording.");
    }
    return {};
}

Intents::Intents(Services services) : m_services(std::move(services)) {}

QCoro::Task<QString> Intents::startMeetingRecording() {
    QCoro::Task<> starting = m_services.recorder->start(RecordingKind::meeting, std::nullopt);
    co_await std::move(starting);
    co_return meetingStarted;
}

QCoro::Task<QString> Intents::startVoiceNote() {
    QCoro::Task<> starting = m_services.recorder->start(RecordingKind::note, std::nullopt);
    co_await std::move(starting);
    co_return noteStarted;
}

QCoro::Task<QString> Intents::stopRecording() {
    if (!m_services.recorder->isRecording())
        throw IntentError(IntentError::Case::notRecording);
    QCoro::Task<> stopping = m_services.recorder->stop();
    co_await std::move(stopping);
    co_return stopped;
}

QString Intents::recordingText(const Recording& recording, bool includeSummary) {
    QString text = QStringLiteral("# ") + recording.title + QStringLiteral("\n\n");
    if (includeSummary && recording.summary && !recording.summary->isEmpty())
        text += QStringLiteral("## Summary\n\n") + *recording.summary + QStringLiteral("\n\n");
    if (recording.kind == RecordingKind::note && recording.noteText && !recording.noteText->isEmpty())
        text += *recording.noteText;
    else
        text += recording.transcriptText();
    return text;
}

QString Intents::lastTranscript(bool includeSummary) const {
    for (const Recording& recording : m_services.library->recordings())
        if (recording.status == Recording::Status::ready)
            return recordingText(recording, includeSummary);
    throw IntentError(IntentError::Case::nothingYet);
}

QString Intents::lastDictation() const {
    const QList<Dictation>& dictations = m_services.library->dictations();
    if (dictations.isEmpty())
        throw IntentError(IntentError::Case::nothingYet);
    return dictations.first().text;
}

void Intents::toggleDictation() {
    if (m_services.toggleHandsFree)
        m_services.toggleHandsFree();
}

QString Intents::segmentsText(const QList<TranscriptSegment>& segments, bool timestamps) {
    QStringList parts;
    parts.reserve(segments.size());
    for (const TranscriptSegment& segment : segments)
        parts << (timestamps ? u'[' + timeLabel(segment.start) + QStringLiteral("] ") + segment.text
                             : segment.text);
    return parts.join(timestamps ? u'\n' : u' ');
}

QCoro::Task<QString> Intents::transcribeFile(QString path, bool timestamps) {
    const QUrl url(path);
    if (url.isLocalFile())
        path = url.toLocalFile();
    QCoro::Task<QList<TranscriptSegment>> transcription =
        m_services.transcribe(path, m_services.prefs->localeID(), m_services.prefs->engine());
    const QList<TranscriptSegment> segments = co_await std::move(transcription);
    co_return segmentsText(segments, timestamps);
}

QString Intents::bareFileName(const QString& name) {
    const QString last = name.section(u'/', -1);
    return Library::isBareFileName(last) ? last : QStringLiteral("audio");
}

QCoro::Task<QString> Intents::transcribeData(int fd, QString name, bool timestamps) {
    // A folder of our own (mode 0700) under a name nobody can guess: the caller's name can neither leave
    // it nor replace anything, and the copy goes with the folder on every path out of here.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/talvo-intent-XXXXXX"));
    if (!folder.isValid())
        throw CopyError(name, folder.errorString());
    const QString fileName = bareFileName(name);
    const QString path = folder.filePath(fileName);
    QCoro::Task<> copying = copyOnPool(fd, path, fileName);
    co_await std::move(copying);
    QCoro::Task<QString> transcription = transcribeFile(path, timestamps);
    QString text = co_await std::move(transcription);
    co_return text;
}

QString Intents::transcribeLink(const QString& link) {
    m_services.recorder->importLink(link);
    return linkStarted;
}

void Intents::openAsk() {
    if (m_services.appState->sidebar() != SidebarItem::ask)
        m_services.appState->setSidebar(SidebarItem::ask);
    m_services.appState->showMainWindow();
}

} // namespace talvo
