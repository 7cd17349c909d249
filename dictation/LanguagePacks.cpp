// Spoken commands and fillers of languages other than English.

#include "TextCleanerPasses.h"

namespace talvo::TextCleaner {

// The packs' tables and their two passes are not written yet: until they are, no code has a pack, so
// `clean` treats every language other than English with the English walk-back phrases only, and the
// two passes below are never reached.
std::optional<LanguagePack> languagePack(QStringView) {
    return std::nullopt;
}

QString stripPackFillers(const QString& text, const QStringList&, bool) {
    return text;
}

QString applyPackPunctuation(const QString& text, const QList<QPair<QString, QString>>&, bool) {
    return text;
}

} // namespace talvo::TextCleaner
