// The recording pipeline's steps: what an import, a transcription or a write-up writes into a recording
// when it reaches a stage. Each is one change through `Library::updateRecording`.

#include "recordings/RecordingSteps.h"

#include "model/UserError.h"

namespace talvo::steps {

namespace {

// Builds a fresh list in the order of the texts. An empty input gives an empty list, so a caller
// assigning the result to a recording clears the tasks it had, along with any state those items
// carried.
QList<TaskItem> newTasks(const QStringList& texts) {
    QList<TaskItem> tasks;
    tasks.reserve(texts.size());
    for (const QString& text : texts)
        tasks << TaskItem::make(text);
    return tasks;
}

} // namespace

// Leaves the recording's status alone: only the stage and progress are reset here. The source
// fills both the app name and the source file name.
void applyFetchedLink(Library& library, const QUuid& id, const LinkImporter::Fetched& fetched) {
    library.updateRecording(id, [&](Recording& r) {
        r.title = fetched.title;
        r.appName = fetched.source;
        r.sourceFileName = fetched.source;
        // The list is replaced, not appended to, so the fetched file becomes the recording's
        // single audio file.
        r.audioFiles = {fetched.fileName};
        // A fetch that reports no duration is stored as 0.
        r.duration = fetched.duration.value_or(0);
        r.stage.reset();
        r.progress.reset();
    });
}

void failLinkImport(Library& library, const QUuid& id, const std::exception& error) {
    // The text is taken from the exception before the library is touched, so the change itself
    // only assigns finished values.
    const QString message = describe(error);
    library.updateRecording(id, [&](Recording& r) {
        r.status = Recording::Status::failed;
        r.stage.reset();
        r.progress.reset();
        r.errorMessage = message;
    });
}

void applyMeetingNotes(Library& library, const QUuid& id, const AIWriter::MeetingNotes& notes) {
    library.updateRecording(id, [&](Recording& r) {
        r.summary = notes.summary;
        r.tasks = newTasks(notes.tasks);
        r.followUpEmail = notes.followUp;
    });
}

void applyVoiceNote(Library& library, const QUuid& id, const AIWriter::VoiceNote& note) {
    library.updateRecording(id, [&](Recording& r) {
        if (!note.title.isEmpty())
            r.title = note.title;
        r.noteText = note.body;
        r.highlights = note.highlights;
        r.tasks = newTasks(note.tasks);
    });
}

void applyFileSummary(Library& library, const QUuid& id, const AIWriter::MeetingNotes& notes) {
    library.updateRecording(id, [&](Recording& r) {
        r.summary = notes.summary;
        r.tasks = newTasks(notes.tasks);
    });
}

// Touches the stage text alone; status and progress keep their values until another step changes
// them.
void setSpeakerStage(Library& library, const QUuid& id) {
    library.updateRecording(id, [](Recording& r) { r.stage = QStringLiteral("Telling speakers apart\u2026"); });
}

void clearStage(Library& library, const QUuid& id) {
    library.updateRecording(id, [](Recording& r) { r.stage.reset(); });
}

} // namespace talvo::steps
