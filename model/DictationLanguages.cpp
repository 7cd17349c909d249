/*
 * Answers language questions from the stored preferences and steps through the favourites, with
 * the current locale added first so that it has a position to step from.
 */
#include "model/DictationLanguages.h"

#include "model/Prefs.h"
#include "model/WhisperChoice.h"

namespace talvo {

QString languageCode(const Prefs& prefs) {
    const QString id = prefs.localeID();
    // The language subtag leads a locale identifier: two or three letters before "_", "-", "@" or ".".
    qsizetype end = 0;
    while (end < id.size() && id[end].unicode() < 128 && id[end].isLetter())
        ++end;
    // Letters count only when a separator or the end follows: "yue_HK" stops at 3 and gives "yue",
    // while "e1" falls through to its first two characters, case kept.
    const bool subtagEnds = end == id.size() || QStringView(u"_-@.").contains(id[end]);
    if ((end == 2 || end == 3) && subtagEnds)
        return id.left(end).toLower();
    return id.left(2);
}

QStringList effectiveFavoriteLanguages(const Prefs& prefs) {
    QStringList favorites = prefs.favoriteLanguages();
    if (!favorites.contains(prefs.localeID()))
        favorites.append(prefs.localeID());
    return favorites;
}

void cycleLanguage(Prefs& prefs) {
    const QStringList favorites = effectiveFavoriteLanguages(prefs);
    if (favorites.size() < 2)
        return;
    const qsizetype i = favorites.indexOf(prefs.localeID());
    // The modulo wraps: of three favourites, index 2 leads to 0.
    prefs.setLocaleID(favorites[(i + 1) % favorites.size()]);
}

bool usesWhisper(const Prefs& prefs, const InstalledWhisperModelQuery& hasInstalledWhisperModel) {
    // The lambda turns an empty query into false, since calling an empty std::function throws.
    return choiceUsesWhisper(prefs.engine(),
                             [&] { return hasInstalledWhisperModel && hasInstalledWhisperModel(); });
}

} // namespace talvo
