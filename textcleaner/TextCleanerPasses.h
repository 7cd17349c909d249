#pragma once

// The passes `TextCleaner::clean` runs, one function each, for the pipeline and for tests that look
// at one pass alone. Each takes the text and returns it; none fails, and a pass that cannot do its work
// returns the text as it was.

#include "textcleaner/TextCleaner.h"

namespace talvo::TextCleaner {

// Snippet placeholders: U+E000, the decimal index, U+E001.
QString snippetPlaceholder(qsizetype index);
// Markup placeholders: U+E002, the decimal index, U+E003.
QString markupPlaceholder(qsizetype index);

/// The user-perceived characters of `text`, as views into it.
QList<QStringView> graphemes(QStringView text);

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

// --- Language packs ----------------------------------------------------------------------------------

/// The pack's filler words and sounds removed as whole words (anywhere after a blank or a mark when the
/// script has no spaces), with the comma that follows one.
QString stripPackFillers(const QString& text, const QStringList& fillers, bool unspacedScript);
/// The pack's spoken punctuation and layout commands, in list order, replaced by their symbols.
QString applyPackPunctuation(const QString& text, const QList<QPair<QString, QString>>& punctuation,
                             bool unspacedScript);

// --- Numbers -------------------------------------------------------------------------------------------

/// The value of lower-case English number words, optionally joined by "and"; nothing when they do not
/// make one number or leave 64 bits.
std::optional<qint64> parseNumberWords(const QStringList& words);
/// The figures for such words: the number (grouped in threes above 9999), else a time ("3:30"), else a
/// string of digits ("415"); nothing when none fits.
std::optional<QString> numberWordsToFigures(const QStringList& words);
/// Spoken numbers, percentages and dollar amounts written as figures.
QString convertNumbers(const QString& text);

// --- Snippets and dictionary ---------------------------------------------------------------------------

/// Lower-cased words of `text`: every run of characters other than letters, marks and digits becomes
/// one space; no leading or trailing space.
QString normalizedWords(QStringView text);
/// A key of lower-case ASCII consonants (the first letter kept, vowel or not) that words sounding alike
/// share: "Kubernetes" and "cooper nettys" both give "kprnts". Empty when nothing of it is ASCII letters.
QString phoneticKey(QStringView text);
/// The Levenshtein distance over user-perceived characters, compared canonically.
qsizetype editDistance(QStringView a, QStringView b);
/// Whether two phrases count as the same spoken phrase: equal, equal keys (of three letters or more in
/// `a`'s), or a few edits apart for long phrases (one edit per six characters).
bool soundsAlike(QStringView a, QStringView b);
/// The first argument of `soundsAlike` prepared once, for comparing one utterance with many triggers.
struct SpokenPhrase {
    explicit SpokenPhrase(QStringView text);
    QString text;
    QString key;
    qsizetype length = 0; // user-perceived characters
};
bool soundsAlike(const SpokenPhrase& a, QStringView b);
/// 0 when the keys of `candidate` and `written` are equal, 1 when they are one edit apart (for keys of
/// five letters or more), nothing when they are further apart or too short to tell.
std::optional<int> phoneticDistance(QStringView candidate, QStringView written);
/// `phoneticDistance` of two keys already made.
std::optional<int> keyDistance(QStringView candidateKey, QStringView writtenKey);
/// Near misses of `written` (one to three neighbouring words, unknown to the word test, that sound like
/// it) replaced by it.
QString fuzzyCorrect(const QString& text, const QString& written,
                     const std::function<bool(const QString&)>& isKnownWord);
/// The stored text of the first usable snippet whose trigger is the whole utterance, or nothing.
std::optional<QString> matchWholeSnippet(const QString& text, const QList<Snippet>& snippets);
/// Every trigger occurrence replaced by a placeholder whose index is its position in `placeholders`,
/// where the snippet's text is appended.
QString protectSnippets(const QString& text, const QList<Snippet>& snippets, QStringList& placeholders);
/// Each entry in order: its heard variants, then its written form's case, then its near misses by sound.
QString applyDictionary(const QString& text, const QList<DictionaryEntry>& dictionary,
                        const std::function<bool(const QString&)>& isKnownWord);

// --- Closing passes ------------------------------------------------------------------------------------

/// Hides what is written for a machine rather than read as a sentence behind placeholders, appending
/// each to `placeholders`: links, e-mail addresses, paths, file and dotted code names ("notes.txt",
/// "a.b()"), tags ("<b>") and code in backticks. Spacing and sentence case then leave them as they were
/// (a "?" in a link gets no blank, "readme.txt" no capital). Abbreviations ("e.g.") and numbers stay text.
QString protectMarkup(const QString& text, QStringList& placeholders);
/// Blanks around punctuation, repeated commas, runs of blanks, line breaks, the start of the text and
/// Chinese and Japanese spacing.
QString normalizeSpacing(const QString& text);
/// Upper-cases the first letter of the text, of each sentence, line and bullet; with `english`, a lone
/// "i" becomes "I". Nothing is lower-cased.
QString capitalizeSentences(const QString& text, bool english);
/// In a chat, a one-sentence message loses its final period.
QString dropChatFinalPeriod(const QString& text, AppCategory category);

} // namespace talvo::TextCleaner
