#pragma once

// The write-ups of recordings: summary, action items and follow-up e-mail for a meeting or an imported
// file, and title, body, highlights and to-dos for a voice note. The language model writes them when it
// can; every piece has a plain-text fallback, so a write-up never fails.
//
// Call from the main thread: the model is reached there, one exchange after another, while the
// plain-text work (clean-up, key sentences, to-dos, chunking) runs on the thread pool, so a long
// transcript never stalls the main thread. Nothing here keeps state or touches an observable object.

#include "intelligence/LanguageModel.h"
#include "intelligence/WriteUpText.h"
#include "model/AIWriterTypes.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace talvo::AIWriter {

/// How many characters of a transcript the model is given at once.
constexpr qsizetype noteChunkSize = 7000;

/// The write-up of a meeting or a file from its transcript (one line per segment, optionally labelled
/// "You: " or "Them: ") and its title. Short transcripts (29 words or fewer) are only cleaned up; without
/// the model the summary is the three key sentences. `error` is set only when the model failed at the
/// summary. Never fails.
QCoro::Task<MeetingNotes> meetingNotes(QString transcript, QString title, LanguageModel& model);

/// The write-up of a voice note from its transcript. Up to 8 words, or without the model, the results
/// are plain text; `error` is set only when the model failed at the title. The model's title may be
/// empty. Never fails.
QCoro::Task<VoiceNote> voiceNote(QString transcript, LanguageModel& model);

/// The text condensed to notes by the model, one exchange per chunk (see noteChunks); the text itself
/// when it fits in one chunk. A chunk whose exchange fails contributes its first 1500 characters.
/// `context` names what the text is ("a meeting"). Never fails.
QCoro::Task<QString> chunkedNotes(QString text, QString context, qsizetype chunkSize, LanguageModel& model);

} // namespace talvo::AIWriter
