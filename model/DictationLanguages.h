#pragma once

// What the settings say about the language of dictated text: its code, the favourite languages the
// user steps through, whether the Whisper engine is the one in use, and the spell checker's word test.
// Main thread, like Prefs.

#include <QString>
#include <QStringList>

#include <functional>

namespace talvo {

class Prefs;

/// The Whisper model manager's answer to whether a Whisper model is installed (its first installed
/// model exists). The application wires it to the manager.
using InstalledWhisperModelQuery = std::function<bool()>;

/// The language code of `localeID`: "en" for en_US, "zh" for zh-Hans_CN, "yue" for yue_HK; for an
/// identifier without one, its first two characters.
QString languageCode(const Prefs& prefs);

/// `favoriteLanguages`, with `localeID` appended when it is not among them. The stored list is unchanged.
QStringList effectiveFavoriteLanguages(const Prefs& prefs);

/// Sets `localeID` to the favourite after the current one, wrapping round; nothing with fewer than two.
void cycleLanguage(Prefs& prefs);

/// Whether Whisper recognises dictation: the engine is automatic or whisper and a Whisper model is
/// installed. The query is not asked for the other engines; an empty one counts as no model.
bool usesWhisper(const Prefs& prefs, const InstalledWhisperModelQuery& hasInstalledWhisperModel);

} // namespace talvo
