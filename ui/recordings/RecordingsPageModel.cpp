/*
 * Ties one kind's list to the window's selection, the recorder and the library, and passes their
 * signals on as its own property changes. The selection is not stored here: selection() looks it
 * up each time and hides one of another kind. Deletions from the page go through m_pendingDelete:
 * requestDelete() sets it, confirmDelete() clears it and calls performDelete(), and cancelDelete()
 * or a change of page drops it.
 */
#include "ui/recordings/RecordingsPageModel.h"

#include "model/AppState.h"
#include "model/Library.h"
#include "recordings/Recorder.h"
#include "ui/recordings/DeleteRequest.h"
#include "ui/recordings/RecordingTexts.h"

#include <algorithm>

namespace talvo {

namespace {

constexpr int bannerLevels = 12;

} // namespace

RecordingsPageModel::RecordingsPageModel(RecordingKind kind, Services services, QObject* parent)
    : QObject(parent), m_kind(kind), m_services(std::move(services)),
      m_list(new RecordingsModel(kind, *m_services.library, *m_services.clock, this)) {
    connect(m_services.appState, &AppState::selectedRecordingChanged, this,
            &RecordingsPageModel::selectionChanged);
    // The selected recording may have become ready or gone, and the dialog's title is read from
    // the library, so both are announced on every change.
    connect(m_services.library, &Library::recordingsChanged, this, [this] {
        emit selectionChanged();
        if (m_pendingDelete)
            emit pendingDeleteChanged();
    });
    connect(m_list, &RecordingsModel::countChanged, this, &RecordingsPageModel::emptyDetailChanged);
    connect(m_services.recorder, &Recorder::activeIDChanged, this, &RecordingsPageModel::recorderChanged);
    connect(m_services.recorder, &Recorder::activeKindChanged, this, &RecordingsPageModel::recorderChanged);
    connect(m_services.recorder, &Recorder::elapsedChanged, this, &RecordingsPageModel::elapsedChanged);
    connect(m_services.recorder, &Recorder::levelsChanged, this, &RecordingsPageModel::levelsChanged);
    if (m_services.deleteRequest)
        connect(m_services.deleteRequest, &DeleteRequest::requested, this, [this](const QUuid& id) {
            // Each kind's model hears the request; only the one on screen may ask, or several
            // would hold a question.
            if (m_onScreen)
                requestDelete(id);
        });
}

QString RecordingsPageModel::tint() const {
    // The kind is set once in the constructor, so this and the texts below can be constant
    // properties.
    return recordings::kindTexts(m_kind).tint;
}
QString RecordingsPageModel::searchPrompt() const {
    return recordings::kindTexts(m_kind).searchPrompt;
}
QString RecordingsPageModel::newSymbol() const {
    return recordings::kindTexts(m_kind).newSymbol;
}
QString RecordingsPageModel::newTitle() const {
    return recordings::kindTexts(m_kind).newTitle;
}
QString RecordingsPageModel::emptySymbol() const {
    return recordings::kindTexts(m_kind).emptySymbol;
}
QString RecordingsPageModel::emptyTitle() const {
    return recordings::kindTexts(m_kind).emptyTitle;
}
QString RecordingsPageModel::emptyDescription() const {
    return recordings::kindTexts(m_kind).emptyDescription;
}
QString RecordingsPageModel::deleteMessage() const {
    return recordings::deleteDialogMessage;
}

void RecordingsPageModel::setQuery(const QString& query) {
    if (query == m_list->query())
        return;
    m_list->setQuery(query);
    emit queryChanged();
}

std::optional<Recording> RecordingsPageModel::selection() const {
    const QUuid id = m_services.appState->selectedRecording();
    if (id.isNull())
        return std::nullopt;
    auto found = m_services.library->findRecording(id);
    if (found && found->kind != m_kind)
        return std::nullopt;
    return found;
}

QString RecordingsPageModel::selectedId() const {
    const auto selected = selection();
    return selected ? selected->id.toString(QUuid::WithoutBraces) : QString();
}

bool RecordingsPageModel::selectionReady() const {
    const auto selected = selection();
    return selected && selected->status == Recording::Status::ready;
}

QString RecordingsPageModel::emptyDetailTitle() const {
    // Counts the shown rows, so a search without a match also gives the empty title.
    return m_list->count() > 0 ? QStringLiteral("Pick one on the left") : emptyTitle();
}

void RecordingsPageModel::setShowInspector(bool show) {
    if (show == m_showInspector)
        return;
    m_showInspector = show;
    emit showInspectorChanged();
}

bool RecordingsPageModel::live() const {
    return m_services.recorder->activeKind() == m_kind;
}

bool RecordingsPageModel::newEnabled() const {
    // While a voice note runs, the meetings page has neither a banner nor a working button; the
    // files page can still import.
    return m_kind == RecordingKind::file || !m_services.recorder->isRecording();
}

QString RecordingsPageModel::elapsedText() const {
    return timeLabel(m_services.recorder->elapsed());
}

QList<float> RecordingsPageModel::levels() const {
    // With 30 levels this starts at 18 and returns the last 12; with 5 the start is held at 0 and
    // all 5 are returned.
    return m_services.recorder->levels().mid(
        std::max<qsizetype>(0, m_services.recorder->levels().size() - bannerLevels));
}

QString RecordingsPageModel::deleteTitle() const {
    std::optional<QString> title;
    // Without a pending id, or once its recording has left the library, the title stays unset and
    // the dialog falls back to the kind's word.
    if (m_pendingDelete)
        if (const auto found = m_services.library->findRecording(*m_pendingDelete))
            title = found->title;
    return recordings::deleteDialogTitle(m_kind, title);
}

void RecordingsPageModel::appear() {
    m_onScreen = true;
    // The search is emptied before the rows are read below, so the first row is that of the whole
    // list and not of an old search.
    setQuery(QString());
    setShowInspector(true);
    setPending(std::nullopt);
    m_list->refreshIfDayChanged();
    if (!selection()) {
        const QList<QUuid>& rows = m_list->ids();
        m_services.appState->setSelectedRecording(rows.isEmpty() ? QUuid() : rows.first());
    }
}

void RecordingsPageModel::disappear() {
    m_onScreen = false;
    setPending(std::nullopt);
}

void RecordingsPageModel::select(const QString& id) {
    const QUuid uuid = QUuid::fromString(id);
    // Text that is no UUID is ignored, so a bad id cannot clear the selection.
    if (!uuid.isNull())
        m_services.appState->setSelectedRecording(uuid);
}

void RecordingsPageModel::moveSelection(int step) {
    const QList<QUuid>& rows = m_list->ids();
    if (rows.isEmpty())
        return;
    const qsizetype at = rows.indexOf(m_services.appState->selectedRecording());
    // In 5 rows, a step of 4 from row 3 stops at row 4. A selected recording that the search hides
    // counts as not in the list, so any step goes to row 0.
    const qsizetype next = at < 0 ? 0 : std::clamp<qsizetype>(at + step, 0, rows.size() - 1);
    m_services.appState->setSelectedRecording(rows[next]);
}

void RecordingsPageModel::setPending(std::optional<QUuid> id) {
    if (id == m_pendingDelete)
        return;
    m_pendingDelete = id;
    emit pendingDeleteChanged();
}

void RecordingsPageModel::requestDelete(const QUuid& id) {
    if (!id.isNull())
        setPending(id);
}

void RecordingsPageModel::requestDelete(const QString& id) {
    requestDelete(QUuid::fromString(id));
}

void RecordingsPageModel::requestDeleteSelected() {
    if (const auto selected = selection())
        requestDelete(selected->id);
}

void RecordingsPageModel::confirmDelete() {
    // Copied before the question closes, which clears the member. Closing first also means that
    // the library's change finds no deletion pending.
    const auto id = m_pendingDelete;
    setPending(std::nullopt);
    if (id)
        performDelete(*id);
}

void RecordingsPageModel::cancelDelete() {
    setPending(std::nullopt);
}

// The selection moves before the deletion, while the rows still hold `id` and its neighbours. In A
// B C, deleting B selects C, deleting C selects B, and deleting a lone A selects nothing. A
// selected recording that is not among the rows leaves the selection alone.
void RecordingsPageModel::performDelete(const QUuid& id) {
    const Recorder& recorder = *m_services.recorder;
    if (recorder.isRecording() && recorder.activeID() == id)
        return;
    if (m_services.appState->selectedRecording() == id) {
        const QList<QUuid>& rows = m_list->ids();
        const qsizetype at = rows.indexOf(id);
        if (at >= 0) {
            QUuid next;
            if (at + 1 < rows.size())
                next = rows[at + 1];
            else if (at > 0)
                next = rows[at - 1];
            m_services.appState->setSelectedRecording(next);
        }
    }
    m_services.library->deleteRecording(id);
    if (m_services.scheduleWidgetRefresh)
        m_services.scheduleWidgetRefresh();
}

void RecordingsPageModel::newRecording() {
    // Checked here as well, so a call that does not come from the button cannot start a second
    // recording.
    if (!newEnabled())
        return;
    if (m_kind == RecordingKind::file) {
        if (m_services.chooseFilesToTranscribe)
            m_services.chooseFilesToTranscribe();
        return;
    }
    // Started, not awaited: the recorder selects the new recording and the header follows it.
    m_services.recorder->start(m_kind, std::nullopt);
}

void RecordingsPageModel::stop() {
    m_services.recorder->stop();
}

bool RecordingsPageModel::canSubmitLink(const QString& text) const {
    // Trims as submitLink() does, so the arrow shows exactly when a submit would be accepted.
    return !recordings::trimmedLink(text).isEmpty();
}

bool RecordingsPageModel::submitLink(const QString& text) {
    const QString link = recordings::trimmedLink(text);
    if (link.isEmpty())
        return false;
    m_services.recorder->importLink(link);
    return true;
}

// Other URLs are left out without failing the drop: two files and a web link give two imports and
// true, a web link alone gives false.
bool RecordingsPageModel::handleDrop(const QList<QUrl>& urls) {
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files << url;
    if (files.isEmpty())
        return false;
    // Each file is its own import, started once the drop has been answered.
    for (const QUrl& file : files)
        QMetaObject::invokeMethod(
            this, [this, file] { m_services.recorder->importFile({file}); }, Qt::QueuedConnection);
    return true;
}

} // namespace talvo
