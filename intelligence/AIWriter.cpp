/*
 * Turns a transcript into meeting notes or a voice note, asking the language model for each part
 * and holding a plain write-up ready for when it can't answer. Both paths first prepare that
 * write-up on the pool, return it at once if the transcript is short or the model is unavailable,
 * then condense the text with chunkedNotes and send one request after another. The first request
 * decides: if it fails, the plain write-up goes back with an error. A later failure replaces only
 * its own part and sets no error.
 */
#include "intelligence/AIWriter.h"

#include "intelligence/OnDeviceAI.h"
#include "model/PoolWork.h"
#include "textcleaner/TextCleaner.h"
#include "model/Records.h"
#include "model/TextUnits.h"

#include <functional>
#include <optional>

namespace talvo::AIWriter {

namespace {

const QString summaryInstructions = QStringLiteral(
    "You summarize meetings. Write 2 to 4 plain sentences covering the purpose, main points and "
    "decisions. No preamble, no bullet points.");
// Replies to the list prompts go to parseListReply, so a change to the line format asked for here
// has to suit that parser too.
const QString actionItemInstructions =
    QStringLiteral("You extract action items from meeting notes. List each one on its own line starting with "
                   "\"- \". Include "
                   "who owns it if that was said. If there are none, reply NONE.");
const QString followUpInstructions = QStringLiteral(
    "You draft a short, friendly follow-up email after a meeting: a one-line thank you, a brief recap and "
    "the "
    "next steps. Start with \"Subject:\" on the first line. Don't invent names, dates or facts.");
const QString titleInstructions = QStringLiteral("Write a title of at most 6 words for this voice note. "
                                                 "Reply with the title only, no quotes or punctuation "
                                                 "at the end.");
const QString bodyInstructions = QStringLiteral(
    "Turn this spoken voice note into a clear written note. Keep every idea and the speaker's voice; fix "
    "grammar, remove filler and repetition, and use short paragraphs. Return only the note.");
const QString highlightInstructions = QStringLiteral("List the 1 to 4 most important ideas in this note, "
                                                     "each on its own line starting with \"- \". Reply with "
                                                     "the list only.");
const QString todoInstructions = QStringLiteral("List any to-dos the speaker mentions, each on its own line "
                                                "starting with \"- \". If there are none, reply "
                                                "NONE.");

// Counted in graphemes, so the cut never splits a character the reader sees as one.
constexpr qsizetype failedChunkKeeps = 1500;
// The shortest lengths count words and are inclusive: a meeting of 29 words stays plain and one of
// 30 goes to the model; for voice notes the step is from 8 to 9.
constexpr qint64 shortestMeetingForModel = 30;
constexpr qint64 shortestVoiceNoteForModel = 9;
constexpr qint64 shortestVoiceNoteForHighlights = 41;
// In graphemes, inclusive: at 8999 the body is still written from the transcript, at 9000 from the
// notes.
constexpr qsizetype longestVoiceNoteRewrittenWhole = 8999;

// Ends without a full stop, because each caller adds its own ending.
QString couldNotWrite(const QString& failure) {
    return QStringLiteral("The local language model couldn't write this (") + failure + QLatin1Char(')');
}

// Waits for an answer about the model that is on its way, so the first write-up after start does not
// fall back only because the model had not been asked yet.
QCoro::Task<bool> modelAvailable(LanguageModel& model) {
    QCoro::Task<LanguageModel::Availability> settling = model.settledAvailability();
    co_return (co_await std::move(settling)) == LanguageModel::Availability::available;
}

// One exchange whose failure is an outcome, not an exception: each step has its own fallback.
struct Attempt {
    std::optional<QString> reply;
    QString failure; ///< the error's description when there is no reply
};

// The texts are taken by value so that they live in the coroutine across its suspensions; the
// model is only referred to and must outlive the task.
QCoro::Task<Attempt> attempt(QString instructions, QString prompt, LanguageModel& model) {
    Attempt outcome;
    try {
        outcome.reply = co_await OnDeviceAI::respond(std::move(instructions), std::move(prompt), model);
    } catch (const std::exception& e) {
        outcome.failure = describe(e);
    } catch (...) {
        // Something thrown that is no std::exception still gets a description, so the error shown
        // to the user has a reason in its brackets.
        outcome.failure = QStringLiteral("an unknown error");
    }
    co_return outcome;
}

// What a meeting write-up needs before the model is asked, and what it falls back on.
struct MeetingPlain {
    QString flat;
    bool shortTranscript = false; ///< too short for the model: the fallback is the write-up
    MeetingNotes fallback;
};

// Builds the whole fallback before the model is involved. A short transcript is cleaned and used
// entire as the summary; a longer one is reduced to at most a few key sentences. The follow-up is
// built from that same summary and task list, so the three parts agree.
MeetingPlain prepareMeeting(const QString& transcript, const QString& title) {
    MeetingPlain plain;
    plain.flat = flatten(transcript);
    const QStringList tasks = extractTasks(plain.flat);
    plain.shortTranscript = wordCount(plain.flat) < shortestMeetingForModel;
    const QString recap = plain.shortTranscript
                              ? TextCleaner::clean(plain.flat, TextCleaner::fullEnglishCleanup())
                              : keySentences(plain.flat, 3).join(QLatin1Char(' '));
    plain.fallback.summary = recap;
    plain.fallback.tasks = tasks;
    plain.fallback.followUp = followUpTemplate(title, recap, tasks);
    return plain;
}

struct VoicePlain {
    bool shortTranscript = false;
    bool rewriteWhole = false; ///< the body is written from the transcript rather than the notes
    VoiceNote fallback;
};

// Title and body come from the cleaned text, while tasks, highlights and both length checks use
// the raw transcript. A note of 20 words is long enough for the model but has no fallback
// highlights, so if that request fails its highlights stay empty.
VoicePlain prepareVoiceNote(const QString& transcript) {
    VoicePlain plain;
    const QString cleaned = TextCleaner::clean(transcript, TextCleaner::fullEnglishCleanup());
    const QString title = plainTitle(cleaned);
    plain.fallback.title = title.isEmpty() ? QStringLiteral("Voice note") : title;
    plain.fallback.body = cleaned;
    plain.fallback.tasks = extractTasks(transcript);
    const qint64 words = wordCount(transcript);
    if (words >= shortestVoiceNoteForHighlights)
        plain.fallback.highlights = keySentences(transcript, 3);
    plain.shortTranscript = words < shortestVoiceNoteForModel;
    plain.rewriteWhole = text::graphemeCount(transcript) <= longestVoiceNoteRewrittenWhole;
    return plain;
}

} // namespace

// Text that gives one chunk or none comes back unchanged, without a request to the model.
// Otherwise the chunks are summarized one at a time and joined in their original order.
QCoro::Task<QString> chunkedNotes(QString text, QString context, qsizetype chunkSize, LanguageModel& model) {
    const QString whole = text;
    // The closure holds its own copies, so the work on the pool doesn't depend on this coroutine's
    // variables.
    std::function<QStringList()> cut = [whole, chunkSize] { return noteChunks(whole, chunkSize); };
    QCoro::Task<QStringList> cutting = onPool<QStringList>(std::move(cut));
    const QStringList chunks = co_await std::move(cutting);
    if (chunks.size() <= 1)
        co_return text;

    QStringList kept;
    const QString total = QString::number(chunks.size());
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // Parts are numbered from 1 for the model: the first of three chunks reads "part (1 of 3)
        // of a meeting".
        const QString instructions =
            QStringLiteral("Write concise bullet notes of the key points, decisions and action items in this "
                           "part (") +
            QString::number(i + 1) + QStringLiteral(" of ") + total + QStringLiteral(") of ") + context +
            QStringLiteral(". Keep names and numbers.");
        const Attempt note = co_await attempt(instructions, chunks[i], model);
        // A failed chunk is represented by its opening text rather than left out, so one error
        // doesn't leave a gap in the notes.
        kept.append(note.reply ? *note.reply : text::leftGraphemes(chunks[i], failedChunkKeeps));
    }
    co_return kept.join(QLatin1Char('\n'));
}

QCoro::Task<MeetingNotes> meetingNotes(QString transcript, QString title, LanguageModel& model) {
    const QString source = transcript;
    const QString heading = title;
    std::function<MeetingPlain()> prepare = [source, heading] { return prepareMeeting(source, heading); };
    QCoro::Task<MeetingPlain> preparing = onPool<MeetingPlain>(std::move(prepare));
    const MeetingPlain plain = co_await std::move(preparing);
    // Neither this return nor the one for an unavailable model sets an error: the plain write-up
    // counts as a normal result there.
    if (plain.shortTranscript)
        co_return plain.fallback;
    QCoro::Task<bool> asking = modelAvailable(model);
    if (!co_await std::move(asking))
        co_return plain.fallback;

    const QString notes =
        co_await chunkedNotes(plain.flat, QStringLiteral("a meeting"), noteChunkSize, model);

    // Asked first because its failure abandons the model's write-up altogether, before the other
    // requests are made.
    const Attempt summary = co_await attempt(summaryInstructions, notes, model);
    if (!summary.reply) {
        MeetingNotes result = plain.fallback;
        result.error =
            couldNotWrite(summary.failure) + QStringLiteral(". Showing the key sentences instead.");
        co_return result;
    }

    MeetingNotes result;
    result.summary = *summary.reply;

    const Attempt actions = co_await attempt(actionItemInstructions, notes, model);
    // Settled before the follow-up, whose template needs the final task list.
    result.tasks = actions.reply ? parseListReply(*actions.reply) : plain.fallback.tasks;

    const Attempt mail = co_await attempt(
        followUpInstructions, QStringLiteral("Meeting: ") + title + QStringLiteral("\n\n") + notes, model);
    // The template is given the model's summary and the tasks chosen above, not the plain ones, so
    // the mail matches the notes it comes with.
    result.followUp = mail.reply ? *mail.reply : followUpTemplate(title, *summary.reply, result.tasks);
    co_return result;
}

QCoro::Task<VoiceNote> voiceNote(QString transcript, LanguageModel& model) {
    const QString source = transcript;
    std::function<VoicePlain()> prepare = [source] { return prepareVoiceNote(source); };
    QCoro::Task<VoicePlain> preparing = onPool<VoicePlain>(std::move(prepare));
    const VoicePlain plain = co_await std::move(preparing);
    if (plain.shortTranscript)
        co_return plain.fallback;
    QCoro::Task<bool> asking = modelAvailable(model);
    if (!co_await std::move(asking))
        co_return plain.fallback;

    const QString notes =
        co_await chunkedNotes(transcript, QStringLiteral("a voice note"), noteChunkSize, model);

    // The title is the deciding request here, as the summary is for a meeting.
    const Attempt title = co_await attempt(titleInstructions, notes, model);
    if (!title.reply) {
        VoiceNote result = plain.fallback;
        result.error = couldNotWrite(title.failure) + QLatin1Char('.');
        co_return result;
    }

    VoiceNote result;
    // A long transcript is replaced by its condensed notes to limit the size of the prompt; a
    // shorter one is sent as spoken, since notes would already have lost the speaker's wording.
    const Attempt body = co_await attempt(bodyInstructions, plain.rewriteWhole ? transcript : notes, model);
    result.body = body.reply ? *body.reply : plain.fallback.body;

    const Attempt highlights = co_await attempt(highlightInstructions, notes, model);
    result.highlights = highlights.reply ? parseListReply(*highlights.reply) : plain.fallback.highlights;

    const Attempt todos = co_await attempt(todoInstructions, notes, model);
    result.tasks = todos.reply ? parseListReply(*todos.reply) : plain.fallback.tasks;

    result.title = modelTitle(*title.reply);
    co_return result;
}

} // namespace talvo::AIWriter
