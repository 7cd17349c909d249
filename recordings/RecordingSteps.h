#pragma once

// The recording pipeline's steps: what an import, a transcription or a write-up writes into a recording
// when it reaches a stage. Each changes the recording with this id and saves it; an id the library does
// not hold changes nothing. Main thread, as the library.

#include "model/AIWriterTypes.h"
#include "model/Library.h"
#include "model/LinkImporterTypes.h"

#include <QUuid>

#include <exception>

namespace talvo::steps {

/// A fetched link's title, source and audio file; the stage and progress end.
void applyFetchedLink(Library& library, const QUuid& id, const LinkImporter::Fetched& fetched);
/// The import failed: the error's message, the stage and the progress cleared.
void failLinkImport(Library& library, const QUuid& id, const std::exception& error);
/// A meeting's summary, tasks (replacing the old ones) and follow-up e-mail.
void applyMeetingNotes(Library& library, const QUuid& id, const AIWriter::MeetingNotes& notes);
/// A voice note's title (an empty one keeps the old title), body, highlights and tasks.
void applyVoiceNote(Library& library, const QUuid& id, const AIWriter::VoiceNote& note);
/// An imported file's summary and tasks; its follow-up e-mail stays as it was.
void applyFileSummary(Library& library, const QUuid& id, const AIWriter::MeetingNotes& notes);
/// "Telling speakers apart…".
void setSpeakerStage(Library& library, const QUuid& id);
void clearStage(Library& library, const QUuid& id);

} // namespace talvo::steps
