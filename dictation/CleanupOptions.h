#pragma once

// The text cleaner's options for one dictation, from the settings and the user's vocabulary.

#include "textcleaner/TextCleaner.h"
#include "model/DictationLanguages.h"

#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class Library;
class Prefs;

/// The options of one clean-up run, read afresh from `prefs` and `library` (main thread).
/// `category` is the target application's; it counts only while app-aware formatting is on.
/// `language` is the one the recogniser detected, if any; it wins over the settings. Otherwise the
/// Whisper language applies while Whisper is in use ("auto" reads as English), else the locale's.
/// `isKnownWord` is the spell check the dictionary's correction by sound asks.
TextCleaner::Options cleanupOptions(const Prefs& prefs, const Library& library, AppCategory category,
                                    const std::optional<QString>& language,
                                    const InstalledWhisperModelQuery& hasInstalledWhisperModel,
                                    std::function<bool(const QString&)> isKnownWord);

} // namespace talvo
