/*
 * Supplies one shared, read-only list that pairs lower-case language names with Whisper codes. The
 * rows are plain C strings; the first call turns them into QStrings in the order written, and
 * later calls return a reference to that same list without copying. No name occurs twice, but a
 * code can, because the second names at the end repeat codes from the main block. So a search by
 * name has at most one hit, while a search by code can have several.
 */
#include "speech/WhisperLanguages.h"

namespace talvo {

// The codes are Whisper's own, so don't count on two letters or on ISO 639-1: hawaiian is "haw",
// cantonese is "yue", and javanese is "jw" where ISO has "jv".
const QList<WhisperLanguage>& whisperLanguageTable() {
    // A function-local static is initialised once even when several threads make the first call
    // together, so callers need no lock.
    static const QList<WhisperLanguage> table = [] {
        // Order matters to a search by code that takes the first match: for "my" it finds myanmar,
        // because burmese stands further down.
        static const char* const pairs[][2] = {
            {"english", "en"},        {"chinese", "zh"},      {"german", "de"},        {"spanish", "es"},
            {"russian", "ru"},        {"korean", "ko"},       {"french", "fr"},        {"japanese", "ja"},
            {"portuguese", "pt"},     {"turkish", "tr"},      {"polish", "pl"},        {"catalan", "ca"},
            {"dutch", "nl"},          {"arabic", "ar"},       {"swedish", "sv"},       {"italian", "it"},
            {"indonesian", "id"},     {"hindi", "hi"},        {"finnish", "fi"},       {"vietnamese", "vi"},
            {"hebrew", "he"},         {"ukrainian", "uk"},    {"greek", "el"},         {"malay", "ms"},
            {"czech", "cs"},          {"romanian", "ro"},     {"danish", "da"},        {"hungarian", "hu"},
            {"tamil", "ta"},          {"norwegian", "no"},    {"thai", "th"},          {"urdu", "ur"},
            {"croatian", "hr"},       {"bulgarian", "bg"},    {"lithuanian", "lt"},    {"latin", "la"},
            {"maori", "mi"},          {"malayalam", "ml"},    {"welsh", "cy"},         {"slovak", "sk"},
            {"telugu", "te"},         {"persian", "fa"},      {"latvian", "lv"},       {"bengali", "bn"},
            {"serbian", "sr"},        {"azerbaijani", "az"},  {"slovenian", "sl"},     {"kannada", "kn"},
            {"estonian", "et"},       {"macedonian", "mk"},   {"breton", "br"},        {"basque", "eu"},
            {"icelandic", "is"},      {"armenian", "hy"},     {"nepali", "ne"},        {"mongolian", "mn"},
            {"bosnian", "bs"},        {"kazakh", "kk"},       {"albanian", "sq"},      {"swahili", "sw"},
            {"galician", "gl"},       {"marathi", "mr"},      {"punjabi", "pa"},       {"sinhala", "si"},
            {"khmer", "km"},          {"shona", "sn"},        {"yoruba", "yo"},        {"somali", "so"},
            {"afrikaans", "af"},      {"occitan", "oc"},      {"georgian", "ka"},      {"belarusian", "be"},
            {"tajik", "tg"},          {"sindhi", "sd"},       {"gujarati", "gu"},      {"amharic", "am"},
            {"yiddish", "yi"},        {"lao", "lo"},          {"uzbek", "uz"},         {"faroese", "fo"},
            {"haitian creole", "ht"}, {"pashto", "ps"},       {"turkmen", "tk"},       {"nynorsk", "nn"},
            {"maltese", "mt"},        {"sanskrit", "sa"},     {"luxembourgish", "lb"}, {"myanmar", "my"},
            {"tibetan", "bo"},        {"tagalog", "tl"},      {"malagasy", "mg"},      {"assamese", "as"},
            {"tatar", "tt"},          {"hawaiian", "haw"},    {"lingala", "ln"},       {"hausa", "ha"},
            {"bashkir", "ba"},        {"javanese", "jw"},     {"sundanese", "su"},     {"cantonese", "yue"},
            // Other names of languages above.
            {"burmese", "my"},        {"valencian", "ca"},    {"flemish", "nl"},       {"haitian", "ht"},
            {"letzeburgesch", "lb"},  {"pushto", "ps"},       {"panjabi", "pa"},       {"moldavian", "ro"},
            {"moldovan", "ro"},       {"sinhalese", "si"},    {"castilian", "es"},     {"mandarin", "zh"},
        };
        QList<WhisperLanguage> list;
        // fromLatin1 reads each byte as one character, so names and codes must stay plain ASCII; a
        // UTF-8 accented letter would come out as two wrong characters.
        for (const auto& pair : pairs)
            list.append({QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1])});
        return list;
    }();
    return table;
}

} // namespace talvo
