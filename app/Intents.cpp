/*
 * Carries out the requests other programs and shortcuts make: recording, reading back the latest
 * texts, and transcribing files, links or handed-over data. Most calls go straight to the
 * recorder, library or app state in the services. Transcribing data takes the longest path: a
 * private folder, a copy on the thread pool, then the same steps as for a file. A shared stop flag
 * and a list of weak folder references let the destructor end that work while coroutines are still
 * suspended.
 */
#include "app/Intents.h"

#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/RecorderControl.h"

#include "model/PoolWork.h"
#include "speechmodels/FileDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>


namespace talvo {

namespace {

/// The copy, run on the pool. Made outside the coroutine: GCC 12 mishandles temporaries with destructors
/// inside a co_await expression, so coroutines here await only named tasks.
QCoro::Task<> copyOnPool(int fd, const QString& path, const QString& name, const CopyLimits& limits,
                         std::shared_ptr<const std::atomic_bool> stop) {
    // Everything is captured by value, since the references may be gone when the pool runs this.
    // The descriptor is neither duplicated nor closed here, so it must stay open until the task
    // ends.
    return onPool<void>([fd, path, name, limits, stop] { copyHandedOverData(fd, path, name, limits, *stop); });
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

Intents::Intents(Services services)
    : m_services(std::move(services)), m_stop(std::make_shared<std::atomic_bool>(false)) {
    // Filled in here, so transcribeData() can dereference the optional without a test.
    if (!m_services.copyLimits)
        m_services.copyLimits = CopyLimits{defaultMaxDownloadSize(), defaultKeepFree};
}

Intents::~Intents() {
    // Copies under way end within a moment, and nothing they wrote stays behind.
    m_stop->store(true);
    // The suspended coroutines own the folders; lock() yields nothing for those already finished.
    // Removing them here does not wait for the coroutines to resume.
    for (const std::weak_ptr<IntentFolder>& live : std::as_const(m_folders))
        if (const std::shared_ptr<IntentFolder> folder = live.lock())
            folder->remove();
}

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
    // Thrown inside a coroutine, so the caller meets the error when awaiting the task.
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
    // A voice note without text of its own falls back to the transcript. A recording titled "Plan"
    // with no summary gives "# Plan", a blank line, then that text.
    if (recording.kind == RecordingKind::note && recording.noteText && !recording.noteText->isEmpty())
        text += *recording.noteText;
    else
        text += recording.transcriptText();
    return text;
}

QString Intents::lastTranscript(bool includeSummary) const {
    // Takes the first ready recording in the library's order. One that isn't ready is skipped, so
    // a library holding nothing else also ends in nothingYet.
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
    // Two segments "Hello" and "there" become "Hello there", or with timestamps two lines, each
    // opening with its start time in brackets.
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
    // "music/a.wav" is cut to "a.wav"; a last part that the library's check rejects is replaced by
    // "audio".
    const QString last = name.section(u'/', -1);
    return Library::isBareFileName(last) ? last : QStringLiteral("audio");
}

QCoro::Task<QString> Intents::transcribeData(int fd, QString name, bool timestamps) {
    // A folder of our own (mode 0700) under a name nobody can guess: the caller's name can neither leave
    // it nor replace anything, and the copy goes with the folder on every path out of here.
    const std::shared_ptr<const std::atomic_bool> stop = m_stop;
    const auto folder = std::make_shared<IntentFolder>(QDir::tempPath(), name);
    // Entries of finished calls are dropped here, so the list does not grow with every request.
    m_folders.removeIf([](const std::weak_ptr<IntentFolder>& f) { return f.expired(); });
    m_folders.append(folder);
    const QString fileName = bareFileName(name);
    const QString path = folder->path() + u'/' + fileName;
    QCoro::Task<> copying = copyOnPool(fd, path, fileName, *m_services.copyLimits, stop);
    co_await std::move(copying);
    // Must come before transcribeFile(), which uses the members.
    if (stop->load()) // this object is gone
        throw CopyError(fileName, QStringLiteral("Talvo is quitting"));
    QCoro::Task<QString> transcription = transcribeFile(path, timestamps);
    // Awaited here rather than handed to the caller, because the folder, and the copy in it, must
    // outlive the transcription.
    QString text = co_await std::move(transcription);
    co_return text;
}

// Returns the confirmation at once; it says that the import was requested, not that it succeeded.
QString Intents::transcribeLink(const QString& link) {
    m_services.recorder->importLink(link);
    return linkStarted;
}

void Intents::openAsk() {
    // The page is chosen before the window is shown, and left untouched when it is already the
    // current one.
    if (m_services.appState->sidebar() != SidebarItem::ask)
        m_services.appState->setSidebar(SidebarItem::ask);
    m_services.appState->showMainWindow();
}

} // namespace talvo
