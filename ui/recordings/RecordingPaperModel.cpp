/*
 * Keeps a copy of one recording from the library and announces only the values that differ when it
 * changes. Library changes and a new id both lead to refresh(), which swaps the copy, compares old
 * with new, feeds the transcript and the player bar, and at the end opens the audio if it may.
 * Edits go the other way: they are written to the library and not to the copy, which catches up at
 * the next refresh. The player's state reaches the transcript through followPlayback().
 */
#include "ui/recordings/RecordingPaperModel.h"

#include "model/Clock.h"
#include "model/Library.h"
#include "model/TextUnits.h"
#include "recordings/RecordingPlayer.h"
#include "ui/recordings/PaperTexts.h"
#include "ui/recordings/PlayerBarModel.h"
#include "ui/recordings/TranscriptModel.h"

#include <QRegularExpression>

namespace talvo {

namespace {

using Status = Recording::Status;

QList<double> bookmarksOf(const Recording& r) {
    return r.bookmarks.value_or(QList<double>());
}

} // namespace

RecordingPaperModel::RecordingPaperModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_player(std::make_unique<RecordingPlayer>(*m_services.library, m_services.soundServer, *m_services.timers)),
      m_transcript(new TranscriptModel(this)), m_playerBar(new PlayerBarModel(*m_player, this)) {
    connect(m_services.library, &Library::recordingsChanged, this, &RecordingPaperModel::refresh);
    connect(m_player.get(), &RecordingPlayer::isPlayingChanged, this, &RecordingPaperModel::followPlayback);
    connect(m_player.get(), &RecordingPlayer::currentTimeChanged, this, &RecordingPaperModel::followPlayback);
}

RecordingPaperModel::~RecordingPaperModel() = default;

// The list of loaded files is cleared along with the player because loadPlayerIfReady() compares
// only file lists: if it were kept, a recording with an equal list would never be loaded.
// refresh() comes last, since it looks up the new m_id and may load at once.
void RecordingPaperModel::setRecordingId(const QUuid& id) {
    if (id == m_id)
        return;
    m_id = id;
    m_player->unload();
    m_loadedFiles.reset();
    setShowTranscript(false);
    emit recordingIdChanged();
    refresh();
}

QString RecordingPaperModel::status() const {
    return m_recording ? rawValue(m_recording->status) : QString();
}
QString RecordingPaperModel::kind() const {
    return m_recording ? rawValue(m_recording->kind) : QString();
}
QString RecordingPaperModel::title() const {
    return m_recording ? m_recording->title : QString();
}
QString RecordingPaperModel::detailLine() const {
    return m_detailLine;
}
QString RecordingPaperModel::lede() const {
    return m_recording && m_recording->summary && !m_summaryRepeats ? recordings::lede(*m_recording->summary)
                                                                      : QString();
}
QString RecordingPaperModel::summary() const {
    return m_recording && !m_summaryRepeats
               ? text::shownStart(m_recording->summary.value_or(QString()), recordings::longestShownSummary)
               : QString();
}
QStringList RecordingPaperModel::tags() const {
    return m_recording ? m_recording->tags : QStringList();
}
// Unknown progress is -1, so a stored 0 still reads as a known start; a stored 1.2 is held at 1.
double RecordingPaperModel::progress() const {
    return m_recording && m_recording->progress ? std::clamp(*m_recording->progress, 0.0, 1.0) : -1;
}
QString RecordingPaperModel::stageText() const {
    if (m_recording && m_recording->stage)
        return *m_recording->stage;
    return QStringLiteral("Transcribing on your computer\u2026");
}
QString RecordingPaperModel::failure() const {
    if (m_recording && m_recording->errorMessage)
        return *m_recording->errorMessage;
    return QStringLiteral("Something went wrong.");
}
// Reads the same stored message as failure(), but only for a ready recording, so refresh() emits
// errorChanged on a status change too.
QString RecordingPaperModel::warning() const {
    return m_recording && m_recording->status == Status::ready ? m_recording->errorMessage.value_or(QString())
                                                               : QString();
}
QString RecordingPaperModel::noteText() const {
    return m_recording ? recordings::noteEditorText(*m_recording) : QString();
}
QString RecordingPaperModel::readingLine() const {
    return m_readingLine;
}
bool RecordingPaperModel::showPlayer() const {
    return m_recording && m_recording->status == Status::ready && !m_recording->audioFiles.isEmpty();
}

void RecordingPaperModel::setShowTranscript(bool show) {
    if (show == m_showTranscript)
        return;
    m_showTranscript = show;
    emit showTranscriptChanged();
}

void RecordingPaperModel::refresh() {
    std::optional<Recording> next;
    if (!m_id.isNull())
        next = m_services.library->findRecording(m_id);
    // The copy is swapped before the first signal, so a getter called from a handler already reads
    // the new recording. A missing recording on either side is compared as a default one;
    // `presence` covers a real one that happens to equal the defaults.
    const std::optional<Recording> before = std::exchange(m_recording, std::move(next));
    const Recording empty;
    const Recording& a = before ? *before : empty;
    const Recording& b = m_recording ? *m_recording : empty;
    const bool presence = before.has_value() != m_recording.has_value();

    if (presence)
        emit presentChanged();
    if (presence || a.status != b.status || a.kind != b.kind || a.audioFiles != b.audioFiles)
        emit statusChanged();
    if (presence || a.title != b.title)
        emit titleChanged();
    // A summary that only repeats the transcript is not shown: the transcript below says it once.
    const bool repeats = b.summary && b.kind != RecordingKind::note &&
                         (a.summary != b.summary || a.segments != b.segments || presence
                              ? recordings::summaryRepeatsTranscript(*b.summary, b.segments)
                              : m_summaryRepeats);
    // `repeats` is compared as well because changed segments can hide or bring back an unchanged
    // summary.
    if (presence || a.summary != b.summary || repeats != m_summaryRepeats) {
        m_summaryRepeats = repeats;
        emit summaryChanged();
    }
    if (presence || a.tags != b.tags)
        emit tagsChanged();
    if (presence || a.progress != b.progress || a.stage != b.stage)
        emit progressChanged();
    if (presence || a.errorMessage != b.errorMessage || a.status != b.status)
        emit errorChanged();
    // With no note text stored, changed segments count as a change of the editor's text; once one
    // is stored, they no longer do.
    if (presence || a.noteText != b.noteText || (!b.noteText && a.segments != b.segments))
        emit noteTextChanged();

    // The line depends on the current time and time zone too, so it is rebuilt on every refresh
    // and announced only when its text differs.
    const QString details = m_recording ? recordings::detailLine(*m_recording, m_services.clock->now(), QLocale(),
                                                                 m_services.clock->timeZone())
                                        : QString();
    if (details != m_detailLine) {
        m_detailLine = details;
        emit detailsChanged();
    }
    // Counting a long meeting's words takes a while: only when its transcript changed.
    if (presence || a.segments != b.segments) {
        const QString reading = m_recording ? recordings::readingLine(m_recording->wordCount(), QLocale()) : QString();
        if (reading != m_readingLine) {
            m_readingLine = reading;
            emit readingLineChanged();
        }
    }
    m_transcript->setSegments(b.segments, bookmarksOf(b));
    m_playerBar->setDuration(std::max(0.0, b.duration));
    m_playerBar->setBookmarks(bookmarksOf(b));
    if (!m_recording || m_recording->status != Status::ready) {
        // Back to transcribing ("Try Again"), or gone: its audio may change before it is ready again.
        if (m_loadedFiles) {
            m_player->unload();
            m_loadedFiles.reset();
        }
    }
    loadPlayerIfReady();
}

// Runs at the end of every refresh, so it must return early when the same files are loaded, or
// each edit of the title would unload the player during playback. An unset m_loadedFiles means
// nothing was loaded; a set but empty list means a recording without files has already been
// through here.
void RecordingPaperModel::loadPlayerIfReady() {
    if (!m_onScreen || !m_recording || m_recording->status != Status::ready)
        return;
    if (m_loadedFiles && *m_loadedFiles == m_recording->audioFiles)
        return;
    // Loading keeps a recording that is loaded already: forget it first, so the files are opened anew.
    m_player->unload();
    m_player->load(*m_recording);
    m_loadedFiles = m_recording->audioFiles;
}

void RecordingPaperModel::followPlayback() {
    m_transcript->setPlayback(m_player->isPlaying(), m_player->currentTime());
}

void RecordingPaperModel::appear() {
    m_onScreen = true;
    loadPlayerIfReady();
}

// The cleared flag keeps later refreshes from opening audio off screen. m_loadedFiles stays, so
// coming back to the same files does not load them again.
void RecordingPaperModel::disappear() {
    m_onScreen = false;
    m_player->stop();
}

void RecordingPaperModel::setTitle(const QString& typed) {
    // A title is one line: a tab or line break (pasted, say) is stored as a space.
    static const QRegularExpression breaks(QStringLiteral("[\\t\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]+"));
    // A run of breaks becomes one space: "a", CR, LF, tab, "b" is stored as "a b". The comparison
    // below uses this cleaned title, so a break typed where the title already has a space writes
    // nothing.
    const QString title = QString(typed).replace(breaks, QStringLiteral(" "));
    if (m_recording && title != m_recording->title)
        m_services.library->renameRecording(m_id, title);
}

// An unset note differs from an empty one: clearing an editor whose note was never stored writes
// an empty text.
void RecordingPaperModel::setNote(const QString& text) {
    if (m_recording && (!m_recording->noteText || *m_recording->noteText != text))
        m_services.library->setNoteText(m_id, text);
}

void RecordingPaperModel::addTag(const QString& draft) {
    if (!m_recording)
        return;
    if (const auto tag = recordings::draftTag(m_recording->tags, draft))
        m_services.library->setTags(m_id, m_recording->tags + QStringList{*tag});
}

void RecordingPaperModel::removeTag(const QString& tag) {
    if (m_recording && m_recording->tags.contains(tag))
        m_services.library->setTags(m_id, recordings::withoutTag(m_recording->tags, tag));
}

void RecordingPaperModel::retry() {
    if (!m_recording || m_recording->status != Status::failed)
        return;
    // The id is copied so that both calls name the same recording, whatever the library change
    // made by the reset sets off.
    const QUuid id = m_id;
    m_services.library->resetForRetry(id);
    m_services.enqueue(id);
}

void RecordingPaperModel::requestDelete() {
    if (m_recording && m_recording->status != Status::recording)
        m_services.requestDelete(m_id);
}

void RecordingPaperModel::playFrom(double seconds) {
    m_player->play(seconds);
}

} // namespace talvo
