#pragma once

// Turns what the speech recogniser wrote into the text that is pasted: walk-back commands, fillers,
// spoken punctuation and emoji, numbers, the user's snippets and dictionary, spacing, sentence case and
// the style of the target application. It keeps no state, does no input or output and never fails.

#include "model/AppCategory.h"
#include "model/Records.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace talvo::TextCleaner {

/// Which clean-up steps one call of `clean` runs, and the user's vocabulary it applies.
struct Options {
    /// Remove filler sounds and stuttered words.
    bool removeFillers = false;
    /// Turn spoken punctuation, layout commands and emoji names into symbols.
    bool spokenPunctuation = false;
    /// Write spoken numbers as figures (English only).
    bool numbersAsFigures = false;
    /// The style class of the target application.
    AppCategory category = AppCategory::general;
    /// Language code of the text ("en", "es", "yue"), compared exactly: "en-US" is not English.
    QString language;
    /// The user's word rules: `heard` lists comma-separated variants, `written` is what is wanted.
    QList<DictionaryEntry> dictionary;
    /// The user's text expansions: a spoken `trigger` becomes `text`, pasted exactly as stored.
    QList<Snippet> snippets;
    /// Whether one token is a real word of the language; when empty, no token counts as known.
    /// Called on the thread that calls `clean`.
    std::function<bool(const QString&)> isKnownWord;
};

/// The spoken commands and fillers of one language other than English.
struct LanguagePack {
    /// Filler words and sounds, removed as whole words.
    QStringList fillers;
    /// (spoken form, symbol) pairs, applied in order; a longer form stands before a shorter one inside it.
    QList<QPair<QString, QString>> punctuation;
    /// Walk-back phrases, tried after the English ones.
    QStringList deletePhrases;
    /// The language is written without spaces between words.
    bool unspacedScript = false;
};

/// Every step on, for English text bound for no particular application: how text is cleaned where the
/// user's dictation settings have no say (a spoken question, a transcript being written up).
Options fullEnglishCleanup();

/// The cleaned text. Safe to call from any thread, also from several at once.
QString clean(const QString& text, const Options& options);

/// The pack of a language code, matched exactly ("en" and unknown codes have none).
std::optional<LanguagePack> languagePack(QStringView code);

} // namespace talvo::TextCleaner
