/*
 * Keeps a view's picture of one recording up to date and carries out the actions offered on it.
 * Context and id may arrive in either order; once both are there, refresh() copies the recording
 * from the library, rebuilds the speaker, task and information rows and emits one signal for them.
 * Edits take the other direction: they are queued on the library, whose change signal leads back
 * to refresh(). Write-ups run as coroutines that can outlive the model, while the remaining
 * actions go straight to the context's services.
 */
#include "ui/recordings/RecordingInspector.h"

#include "intelligence/OnDeviceAI.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "platform/FileManager.h"
#include "platform/Pasteboard.h"
#include "ui/kit/Toast.h"
#include "ui/recordings/DeleteRequest.h"
#include "ui/recordings/InspectorTexts.h"
#include "ui/recordings/PaperTexts.h"

#include <QDir>

namespace talvo {

RecordingInspectorModel::RecordingInspectorModel(QObject* parent) : QObject(parent) {}

// The way to make the model from C++: it goes through the same two steps as one made in QML, whose
// second refresh() finds nothing changed.
RecordingInspectorModel::RecordingInspectorModel(InspectorContext* context, const QUuid& id, QObject* parent)
    : QObject(parent), m_id(id) {
    setContext(context);
    componentComplete();
}

// The first context stays for good. A second call would otherwise connect the signals twice and
// refresh twice per change.
void RecordingInspectorModel::setContext(InspectorContext* context) {
    if (m_context || !context)
        return;
    m_context = context;
    const auto& s = context->services();
    connect(s.library, &Library::recordingsChanged, this, &RecordingInspectorModel::refresh);
    for (auto signal : {&Prefs::engineChanged, &Prefs::localeIDChanged, &Prefs::whisperLanguageChanged})
        connect(s.prefs, signal, this, [this] {
            // The rows read the settings: recompute although the recording did not change.
            m_recording.reset();
            refresh();
        });
    refresh();
}

// A null id is written as empty text, not as the zeros QUuid would print.
QString RecordingInspectorModel::recordingIdText() const {
    return m_id.isNull() ? QString() : m_id.toString(QUuid::WithoutBraces);
}

// The id can be set once. Text that is no id leaves it null, so a later valid one is still
// accepted.
void RecordingInspectorModel::setRecordingIdText(const QString& id) {
    if (!m_id.isNull())
        return;
    m_id = QUuid::fromString(id);
    refresh();
}

void RecordingInspectorModel::componentComplete() {
    refresh();
}

void RecordingInspectorModel::refresh() {
    // Filled as soon as the context and the recording are known, while the view is still being made:
    // a view first made from an empty model would make its rows and sections again.
    if (!m_context || m_id.isNull())
        return;
    const auto& s = m_context->services();
    std::optional<Recording> found = s.library->findRecording(m_id);
    // The library signals changes to other recordings as well; an equal copy ends here, so the
    // views keep their rows. This is also why the settings handler has to clear m_recording first.
    if (found == m_recording)
        return;
    // A recording that has been deleted arrives here as empty: the lists are cleared and the
    // signal still goes out, so the view lets go of the old rows.
    m_recording = std::move(found);
    m_speakers.clear();
    m_tasks.clear();
    m_info.clear();
    if (m_recording) {
        const Recording& r = *m_recording;
        // Worked out for notes too, because the number of speakers is passed to infoRows(), which
        // shows it for meetings.
        const QList<inspector::SpeakerShare> shares = inspector::speakerShares(r.segments);
        if (r.kind == RecordingKind::meeting) {
            for (const auto& speaker : shares)
                m_speakers.append(QVariantMap{{QStringLiteral("name"), speaker.name},
                                              {QStringLiteral("share"), speaker.share},
                                              {QStringLiteral("shareText"), QString::number(speaker.share) + u'%'}});
        }
        for (const TaskItem& task : r.tasks)
            m_tasks.append(QVariantMap{{QStringLiteral("id"), task.id.toString(QUuid::WithoutBraces)},
                                       {QStringLiteral("text"), task.text},
                                       {QStringLiteral("done"), task.done}});
        inspector::SpeechSettings settings;
        settings.engine = s.prefs->engine();
        settings.localeID = s.prefs->localeID();
        settings.whisperLanguage = s.prefs->whisperLanguage();
        // These two checks may be unset, in which case they count as false. They are asked again
        // at each rebuild, as no signal connected here reports a change in them.
        settings.whisperInstalled = s.whisperInstalled && s.whisperInstalled();
        settings.analyzerAvailable = s.analyzerAvailable && s.analyzerAvailable();
        for (const auto& row : inspector::infoRows(r, int(shares.size()), settings))
            m_info.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
    }
    emit changed();
}

QString RecordingInspectorModel::kindText() const {
    return m_recording ? rawValue(m_recording->kind) : QString();
}

// Also gives "Summary" while there is no recording.
QString RecordingInspectorModel::writeUpTitle() const {
    return m_recording && m_recording->kind == RecordingKind::note ? QStringLiteral("Highlights")
                                                                   : QStringLiteral("Summary");
}

QStringList RecordingInspectorModel::highlights() const {
    return m_recording ? m_recording->highlights : QStringList();
}

// A summary stored with a note does not count, since a note shows its highlights instead.
// summaryNote() relies on this test before it reads the optional values.
bool RecordingInspectorModel::hasSummary() const {
    return m_recording && m_recording->kind != RecordingKind::note && m_recording->summary.has_value();
}

QString RecordingInspectorModel::summaryNote() const {
    if (hasSummary() && recordings::summaryRepeatsTranscript(*m_recording->summary, m_recording->segments))
        return QStringLiteral("The transcript is short enough to be its own summary.");
    return QStringLiteral("Shown at the top of the transcript.");
}

QString RecordingInspectorModel::draft() const {
    return m_recording ? m_recording->followUpEmail.value_or(QString()) : QString();
}

QVariantList RecordingInspectorModel::exportFormats() const {
    QVariantList out;
    // The number handed out is the enum value, and exportAs() uses it as an index into this same
    // list. The list must therefore hold the formats in enum order, starting at 0.
    for (TranscriptFormat format : allTranscriptFormats())
        out.append(QVariantMap{{QStringLiteral("label"), menuLabel(format)}, {QStringLiteral("format"), int(format)}});
    return out;
}

QString RecordingInspectorModel::writeAgainTip() const {
    LanguageModel* model = m_context ? m_context->services().languageModel : nullptr;
    // An empty reason means that the model can be used.
    if (model && !OnDeviceAI::availabilityReason(*model))
        return QStringLiteral("Write again with a local language model");
    return QStringLiteral("Write again");
}

QString RecordingInspectorModel::renameDraft(const QString& name) const {
    return inspector::renameDraft(name);
}

// The rows are rebuilt from the changed recording, the one whose key or click asked for the edit among
// them: the edit waits until that key or click has been handled.
void RecordingInspectorModel::editSoon(std::function<void(Library&)> edit) {
    // Callers have checked the context. The library, not this model, is the receiver: the edit
    // still runs when the model has gone in the meantime, and is dropped if the library has. Edits
    // must therefore capture their values and not this.
    Library* library = m_context->services().library;
    QMetaObject::invokeMethod(
        library, [library, edit = std::move(edit)] { edit(*library); }, Qt::QueuedConnection);
}

// Returns true when a rename has been queued, which says nothing yet about its outcome in the
// library.
bool RecordingInspectorModel::commitRename(const QString& name, const QString& draft) {
    const std::optional<QString> target = inspector::renameTarget(name, draft);
    if (!target || !m_context)
        return false;
    editSoon([id = m_id, name, target = *target](Library& library) { library.renameSpeaker(id, name, target); });
    return true;
}

void RecordingInspectorModel::toggleTask(const QString& taskId) {
    const QUuid task = QUuid::fromString(taskId);
    if (!m_context || task.isNull())
        return;
    // The task is looked up by id when the edit runs, as the list may have changed since the
    // click; if it is gone, nothing is flipped. The stored state is inverted, so two quick clicks
    // cancel out.
    editSoon([id = m_id, task](Library& library) {
        library.updateRecording(id, [&task](Recording& r) {
            for (TaskItem& item : r.tasks) {
                if (item.id == task) {
                    item.done = !item.done;
                    return;
                }
            }
        });
    });
}

void RecordingInspectorModel::writeUp() {
    if (m_working || !m_context)
        return;
    // Set before the coroutine starts, because that may finish without suspending; set afterwards,
    // the flag would stay on and block later calls.
    m_working = true;
    m_error.clear();
    emit workingChanged();
    runWriteUp(this, m_id, false, m_context->services().summarize);
}

// Has a flag of its own, so a draft and a write-up can be under way together. Both run the same
// summarize function.
void RecordingInspectorModel::writeDraft() {
    if (m_draftWorking || !m_context)
        return;
    m_draftWorking = true;
    emit draftWorkingChanged();
    runWriteUp(this, m_id, true, m_context->services().summarize);
}

// Not a member coroutine: the model may be gone when the write-up ends, and the write-up must still run
// to its end, storing its result in the recording it was started for.
QCoro::Task<> RecordingInspectorModel::runWriteUp(QPointer<RecordingInspectorModel> self, QUuid id, bool draft,
                                                  std::function<QCoro::Task<std::optional<QString>>(QUuid)> summarize) {
    // The arguments are by value, so the coroutine owns them for as long as it waits. Members may
    // be touched only after the check of self, which turns null when the model is destroyed.
    const std::optional<QString> message = co_await summarize(id);
    if (!self)
        co_return;
    if (draft) {
        // The popover does not show the message: it keeps offering "Write Draft".
        self->m_draftWorking = false;
        emit self->draftWorkingChanged();
        co_return;
    }
    self->m_working = false;
    // Stored before the signal, so whoever reads the error on workingChanged sees the new one. A
    // run without a message leaves it empty.
    self->m_error = message.value_or(QString());
    emit self->workingChanged();
}

void RecordingInspectorModel::exportAs(int format) {
    const QList<TranscriptFormat> formats = allTranscriptFormats();
    if (!m_context || !m_recording || format < 0 || format >= formats.size())
        return;
    // A copy: the dialog runs its own event loop, in which the library may change this model.
    const Recording recording = *m_recording;
    m_context->services().exporter->exportRecording(recording, formats[format]);
}

// Needs a context; the callers check it.
void RecordingInspectorModel::copyText(const QString& text, const QString& toast) {
    const auto& s = m_context->services();
    copyPlainText(*s.pasteboard, text);
    s.toast->show(toast);
}

void RecordingInspectorModel::copyTranscript() {
    if (m_context && m_recording)
        copyText(m_recording->transcriptText(), QStringLiteral("Transcript copied"));
}

void RecordingInspectorModel::copyMarkdown() {
    if (m_context && m_recording)
        copyText(render(*m_recording, TranscriptFormat::md), QStringLiteral("Markdown copied"));
}

void RecordingInspectorModel::transcribeAgain() {
    if (!m_context || !m_recording)
        return;
    const auto& s = m_context->services();
    const QUuid id = m_id;
    // The recording is reset before it is queued, so that the new run does not meet the old state.
    s.library->resetForRetry(id);
    s.enqueue(id);
}

void RecordingInspectorModel::showInFileManager() {
    if (!m_context || !m_recording)
        return;
    const auto& s = m_context->services();
    const QStringList files = s.library->audioFilePaths(*m_recording);
    // Without audio files, the item named after the recording's id in the recordings folder is
    // shown instead.
    if (files.isEmpty()) {
        s.fileManager->showItem(QDir(s.library->recordingsFolder()).filePath(uuidText(m_id)));
        return;
    }
    s.fileManager->showItems(files);
}

void RecordingInspectorModel::requestDelete() {
    if (m_context && m_recording)
        m_context->services().deleteRequest->request(m_id);
}

// The draft is empty without a recording or an e-mail, so this one test covers both.
void RecordingInspectorModel::copyDraft() {
    if (m_context && !draft().isEmpty())
        copyText(draft(), QStringLiteral("Email copied"));
}

void RecordingInspectorModel::openDraft() {
    if (!m_context || draft().isEmpty())
        return;
    // The length is measured on the encoded link, which can be far longer than the draft: "é"
    // becomes "%C3%A9", six characters, so some 20,480 of them already fill the limit of 122,880.
    const QUrl link = inspector::mailLink(draft());
    // A draft too long for any mail program's link is copied instead, and the user told so.
    if (!link.isValid() || link.toEncoded().size() > inspector::longestMailLink) {
        copyText(draft(), QStringLiteral("Email copied: it is too long to open in your mail app"));
        return;
    }
    m_context->services().openUrl(link);
}

} // namespace talvo
