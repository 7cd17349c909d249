/*
 * Gathers the cleaner's settings from the preferences and the vocabulary from the library into one
 * value for a single run. Most fields are plain copies; only the category and the language are
 * chosen here.
 */
#include "dictation/CleanupOptions.h"

#include "model/DictationLanguages.h"
#include "model/Library.h"
#include "model/Prefs.h"

namespace talvo {

TextCleaner::Options cleanupOptions(const Prefs& prefs, const Library& library, AppCategory category,
                                    const std::optional<QString>& language,
                                    const InstalledWhisperModelQuery& hasInstalledWhisperModel,
                                    std::function<bool(const QString&)> isKnownWord) {
    TextCleaner::Options options;
    options.removeFillers = prefs.removeFillers();
    options.spokenPunctuation = prefs.spokenPunctuation();
    options.numbersAsFigures = prefs.numbersAsFigures();
    options.category = prefs.appAwareFormatting() ? category : AppCategory::general;
    // The order of the tests is the precedence: with "de" detected and Whisper set to "fr", the
    // result is "de". Only without a detected language are the preferences asked.
    if (language) {
        options.language = *language;
    } else if (usesWhisper(prefs, hasInstalledWhisperModel)) {
        // The cleaner needs a language before Whisper has detected one: English then.
        options.language = prefs.whisperDecodingLanguage().value_or(u"en"_qs);
    } else {
        options.language = languageCode(prefs);
    }
    options.dictionary = library.dictionary();
    options.snippets = library.snippets();
    options.isKnownWord = std::move(isKnownWord);
    return options;
}

} // namespace talvo
