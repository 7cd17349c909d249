#pragma once

// The passes `TextCleaner::clean` runs, one function each, for the pipeline and for tests that look
// at one pass alone. Each takes the text and returns it; none fails, and a pass that cannot do its work
// returns the text as it was.

#include "dictation/TextCleaner.h"

namespace talvo::TextCleaner {

// Snippet placeholders: U+E000, the decimal index, U+E001.
QString snippetPlaceholder(qsizetype index);

// --- Spoken commands, fillers, punctuation and emoji ------------------------------------------------

/// "scratch that", "delete that", "strike that": obeyed in every language.
const QStringList& walkBackPhrases();
/// Deletes what a walk-back phrase takes back (the last sentence, or an unfinished fragment with the
/// sentence before it), repeatedly, until no phrase is left. `packPhrases` are tried after the English ones.
QString applyScratchThat(const QString& text, const QStringList& packPhrases);
/// English filler sounds, then words stuttered two or more times.
QString removeEnglishFillers(const QString& text);
/// The English spoken punctuation and layout commands, in table order, followed by the emoji names.
QString applyEnglishPunctuation(const QString& text);
/// A spoken emoji name followed by the word "emoji" (or "emojis") becomes the emoji.
QString applyEmoji(const QString& text);
/// Number of spoken emoji names known.
qsizetype emojiNameCount();

// --- Language packs ----------------------------------------------------------------------------------

QString stripPackFillers(const QString& text, const QStringList& fillers, bool unspacedScript);
QString applyPackPunctuation(const QString& text, const QList<QPair<QString, QString>>& punctuation,
                             bool unspacedScript);

// --- Numbers -------------------------------------------------------------------------------------------

QString convertNumbers(const QString& text);

// --- Snippets and dictionary ---------------------------------------------------------------------------

/// Lower-cased words of `text`: every run of characters other than letters, marks and digits becomes
/// one space; no leading or trailing space.
QString normalizedWords(QStringView text);
/// The stored text of the first usable snippet whose trigger is the whole utterance, or nothing.
std::optional<QString> matchWholeSnippet(const QString& text, const QList<Snippet>& snippets);
/// Every trigger occurrence replaced by a placeholder whose index is its position in `placeholders`,
/// where the snippet's text is appended.
QString protectSnippets(const QString& text, const QList<Snippet>& snippets, QStringList& placeholders);
/// Each entry in order: its heard variants, then its written form's case.
QString applyDictionary(const QString& text, const QList<DictionaryEntry>& dictionary,
                        const std::function<bool(const QString&)>& isKnownWord);

// --- Closing passes ------------------------------------------------------------------------------------

/// Blanks around punctuation, repeated commas, runs of blanks, line breaks, the start of the text and
/// Chinese and Japanese spacing.
QString normalizeSpacing(const QString& text);
/// Upper-cases the first letter of the text, of each sentence, line and bullet; with `english`, a lone
/// "i" becomes "I". Nothing is lower-cased.
QString capitalizeSentences(const QString& text, bool english);
/// In a chat, a one-sentence message loses its final period.
QString dropChatFinalPeriod(const QString& text, AppCategory category);

} // namespace talvo::TextCleaner
