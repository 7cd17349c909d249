#pragma once

// The plain-text tools behind the write-ups: they need no language model, keep no state and may be
// called from any thread. The write-ups use them both as their fallbacks and to prepare what the model
// is given. Lengths are counted in user-perceived characters.

#include <QString>
#include <QStringList>

namespace talvo::AIWriter {

/// The cue phrases that mark a sentence as a to-do, lower-case, in the order they are tested.
const QStringList& taskCuePhrases();

/// The transcript's non-empty lines, each without a leading "You: " or "Them: " label, joined by spaces.
QString flatten(const QString& transcript);

/// The sentences of 3 to 30 words that contain a cue phrase, without a leading speaker label and with
/// an upper-case first character; at most 12, in text order.
QStringList extractTasks(const QString& text);

/// A follow-up e-mail with the recap and, when there are any, the tasks as next steps.
QString followUpTemplate(const QString& title, const QString& recap, const QStringList& tasks);

/// The `count` sentences whose keywords occur most often in the whole text, in text order.
QStringList keySentences(const QString& text, qsizetype count);

/// The pieces in which a long text is handed to the model: the text itself when it has at most
/// `chunkSize` characters, else chunks of at most that many characters, each cut right after its last
/// line feed when it has one and does not reach the end. Never splits a character.
QStringList noteChunks(const QString& text, qsizetype chunkSize);

/// The items of a list the model wrote, without their markers; empty when the reply says "NONE".
QStringList parseListReply(const QString& reply);

/// A title from the first words of a note's first sentence; empty when the text has none.
QString plainTitle(const QString& cleanedText);

/// The title the model wrote, without the quotes, periods, hash signs, spaces and line feeds around it;
/// possibly empty.
QString modelTitle(const QString& reply);

} // namespace talvo::AIWriter
