// Spoken commands and fillers of languages other than English.

#include "textcleaner/CleanerRegex.h"
#include "textcleaner/TextCleanerPasses.h"

#include <QHash>

namespace talvo::TextCleaner {

namespace {

using Pair = QPair<QString, QString>;

const QString paragraph = u"\n\n"_qs;
const QString lineFeed = u"\n"_qs;

QHash<QString, LanguagePack> buildPacks() {
    QHash<QString, LanguagePack> packs;

    packs.insert(u"es"_qs, {{u"eh"_qs, u"em"_qs, u"este"_qs, u"ehm"_qs, u"mmm"_qs},
                            {
                                {u"nuevo párrafo"_qs, paragraph},
                                {u"punto y aparte"_qs, u".\n\n"_qs},
                                {u"nueva línea"_qs, lineFeed},
                                {u"punto y coma"_qs, u";"_qs},
                                {u"punto y seguido"_qs, u"."_qs},
                                {u"punto final"_qs, u"."_qs},
                                {u"dos puntos"_qs, u":"_qs},
                                {u"abrir interrogación"_qs, u" \u00BF"_qs},
                                {u"cerrar interrogación"_qs, u"?"_qs},
                                {u"signo de interrogación"_qs, u"?"_qs},
                                {u"abrir exclamación"_qs, u" \u00A1"_qs},
                                {u"cerrar exclamación"_qs, u"!"_qs},
                                {u"signo de exclamación"_qs, u"!"_qs},
                                {u"puntos suspensivos"_qs, u"\u2026"_qs},
                                {u"abrir comillas"_qs, u" \u201C"_qs},
                                {u"cerrar comillas"_qs, u"\u201D"_qs},
                                {u"coma"_qs, u","_qs},
                            },
                            {u"borra eso"_qs, u"bórralo"_qs, u"elimina eso"_qs},
                            false});

    packs.insert(u"fr"_qs, {{u"euh"_qs, u"heu"_qs, u"hum"_qs, u"bah"_qs, u"ben"_qs},
                            {
                                {u"nouveau paragraphe"_qs, paragraph},
                                {u"nouvelle ligne"_qs, lineFeed},
                                {u"à la ligne"_qs, lineFeed},
                                {u"point d'interrogation"_qs, u"?"_qs},
                                {u"point d\u2019interrogation"_qs, u"?"_qs},
                                {u"point d'exclamation"_qs, u"!"_qs},
                                {u"point d\u2019exclamation"_qs, u"!"_qs},
                                {u"point virgule"_qs, u";"_qs},
                                {u"point-virgule"_qs, u";"_qs},
                                {u"deux points"_qs, u":"_qs},
                                {u"points de suspension"_qs, u"\u2026"_qs},
                                {u"ouvrez les guillemets"_qs, u" \u00AB "_qs},
                                {u"fermez les guillemets"_qs, u" \u00BB"_qs},
                                {u"point final"_qs, u"."_qs},
                                {u"virgule"_qs, u","_qs},
                            },
                            {u"efface ça"_qs, u"annule ça"_qs, u"supprime ça"_qs},
                            false});

    packs.insert(u"de"_qs, {{u"äh"_qs, u"ähm"_qs, u"öh"_qs, u"hm"_qs, u"hmm"_qs},
                            {
                                {u"neuer absatz"_qs, paragraph},
                                {u"neue zeile"_qs, lineFeed},
                                {u"fragezeichen"_qs, u"?"_qs},
                                {u"ausrufezeichen"_qs, u"!"_qs},
                                {u"doppelpunkt"_qs, u":"_qs},
                                {u"semikolon"_qs, u";"_qs},
                                {u"anführungszeichen unten"_qs, u" \u201E"_qs},
                                {u"anführungszeichen oben"_qs, u"\u201C"_qs},
                                {u"auslassungspunkte"_qs, u"\u2026"_qs},
                                {u"komma"_qs, u","_qs},
                                {u"punkt"_qs, u"."_qs},
                            },
                            {u"lösch das"_qs, u"streich das"_qs},
                            false});

    packs.insert(u"it"_qs, {{u"ehm"_qs, u"eh"_qs, u"mmm"_qs, u"uhm"_qs},
                            {
                                {u"nuovo paragrafo"_qs, paragraph},
                                {u"a capo"_qs, lineFeed},
                                {u"punto e virgola"_qs, u";"_qs},
                                {u"punto interrogativo"_qs, u"?"_qs},
                                {u"punto esclamativo"_qs, u"!"_qs},
                                {u"due punti"_qs, u":"_qs},
                                {u"puntini di sospensione"_qs, u"\u2026"_qs},
                                {u"aperte virgolette"_qs, u" \u201C"_qs},
                                {u"chiuse virgolette"_qs, u"\u201D"_qs},
                                {u"punto"_qs, u"."_qs},
                                {u"virgola"_qs, u","_qs},
                            },
                            {u"cancella questo"_qs, u"cancella"_qs},
                            false});

    packs.insert(u"pt"_qs, {{u"hum"_qs, u"ahn"_qs, u"é\u2026"_qs, u"tipo assim"_qs},
                            {
                                {u"novo parágrafo"_qs, paragraph},
                                {u"nova linha"_qs, lineFeed},
                                {u"ponto e vírgula"_qs, u";"_qs},
                                {u"ponto de interrogação"_qs, u"?"_qs},
                                {u"ponto de exclamação"_qs, u"!"_qs},
                                {u"dois pontos"_qs, u":"_qs},
                                {u"reticências"_qs, u"\u2026"_qs},
                                {u"abre aspas"_qs, u" \u201C"_qs},
                                {u"fecha aspas"_qs, u"\u201D"_qs},
                                {u"ponto final"_qs, u"."_qs},
                                {u"vírgula"_qs, u","_qs},
                            },
                            {u"apaga isso"_qs, u"apague isso"_qs},
                            false});

    packs.insert(u"nl"_qs, {{u"eh"_qs, u"ehm"_qs, u"uhm"_qs},
                            {
                                {u"nieuwe alinea"_qs, paragraph},
                                {u"nieuwe regel"_qs, lineFeed},
                                {u"vraagteken"_qs, u"?"_qs},
                                {u"uitroepteken"_qs, u"!"_qs},
                                {u"dubbele punt"_qs, u":"_qs},
                                {u"puntkomma"_qs, u";"_qs},
                                {u"komma"_qs, u","_qs},
                                {u"punt"_qs, u"."_qs},
                            },
                            {u"wis dat"_qs, u"verwijder dat"_qs},
                            false});

    packs.insert(u"zh"_qs, {{u"嗯"_qs, u"呃"_qs, u"额"_qs, u"唔"_qs},
                            {
                                {u"新段落"_qs, paragraph},
                                {u"换行"_qs, lineFeed},
                                {u"換行"_qs, lineFeed},
                                {u"新行"_qs, lineFeed},
                                {u"逗号"_qs, u"\uFF0C"_qs},
                                {u"逗號"_qs, u"\uFF0C"_qs},
                                {u"句号"_qs, u"\u3002"_qs},
                                {u"句號"_qs, u"\u3002"_qs},
                                {u"问号"_qs, u"\uFF1F"_qs},
                                {u"問號"_qs, u"\uFF1F"_qs},
                                {u"感叹号"_qs, u"\uFF01"_qs},
                                {u"感嘆號"_qs, u"\uFF01"_qs},
                                {u"冒号"_qs, u"\uFF1A"_qs},
                                {u"冒號"_qs, u"\uFF1A"_qs},
                                {u"分号"_qs, u"\uFF1B"_qs},
                                {u"分號"_qs, u"\uFF1B"_qs},
                                {u"顿号"_qs, u"\u3001"_qs},
                                {u"頓號"_qs, u"\u3001"_qs},
                                {u"省略号"_qs, u"\u2026\u2026"_qs},
                                {u"省略號"_qs, u"\u2026\u2026"_qs},
                                {u"左引号"_qs, u"\u201C"_qs},
                                {u"右引号"_qs, u"\u201D"_qs},
                                {u"左引號"_qs, u"\u300C"_qs},
                                {u"右引號"_qs, u"\u300D"_qs},
                            },
                            {u"删掉这句"_qs, u"刪掉這句"_qs, u"删除这句"_qs},
                            true});

    packs.insert(u"yue"_qs, {{u"嗯"_qs, u"呃"_qs, u"唔"_qs},
                             {
                                 {u"新段落"_qs, paragraph},
                                 {u"換行"_qs, lineFeed},
                                 {u"逗號"_qs, u"\uFF0C"_qs},
                                 {u"句號"_qs, u"\u3002"_qs},
                                 {u"問號"_qs, u"\uFF1F"_qs},
                                 {u"感嘆號"_qs, u"\uFF01"_qs},
                                 {u"冒號"_qs, u"\uFF1A"_qs},
                                 {u"分號"_qs, u"\uFF1B"_qs},
                                 {u"頓號"_qs, u"\u3001"_qs},
                                 {u"省略號"_qs, u"\u2026\u2026"_qs},
                             },
                             {u"刪咗佢"_qs, u"刪掉這句"_qs},
                             true});

    packs.insert(u"ja"_qs, {{u"えーと"_qs, u"えっと"_qs, u"えー"_qs, u"あのー"_qs, u"うーん"_qs, u"まあ"_qs},
                            {
                                {u"新しい段落"_qs, paragraph},
                                {u"改段落"_qs, paragraph},
                                {u"改行"_qs, lineFeed},
                                {u"句点"_qs, u"\u3002"_qs},
                                {u"まる"_qs, u"\u3002"_qs},
                                {u"読点"_qs, u"\u3001"_qs},
                                {u"てん"_qs, u"\u3001"_qs},
                                {u"疑問符"_qs, u"\uFF1F"_qs},
                                {u"はてな"_qs, u"\uFF1F"_qs},
                                {u"感嘆符"_qs, u"\uFF01"_qs},
                                {u"びっくりマーク"_qs, u"\uFF01"_qs},
                                {u"かぎかっことじ"_qs, u"\u300D"_qs},
                                {u"かぎかっこ"_qs, u"\u300C"_qs},
                                {u"中黒"_qs, u"\u30FB"_qs},
                                {u"三点リーダー"_qs, u"\u2026"_qs},
                            },
                            {u"今のなし"_qs, u"取り消し"_qs},
                            true});

    packs.insert(u"ko"_qs, {{u"음"_qs, u"어"_qs, u"그니까"_qs, u"저기"_qs},
                            {
                                {u"새 문단"_qs, paragraph},
                                {u"줄바꿈"_qs, lineFeed},
                                {u"새 줄"_qs, lineFeed},
                                {u"쉼표"_qs, u","_qs},
                                {u"마침표"_qs, u"."_qs},
                                {u"물음표"_qs, u"?"_qs},
                                {u"느낌표"_qs, u"!"_qs},
                                {u"콜론"_qs, u":"_qs},
                                {u"세미콜론"_qs, u";"_qs},
                            },
                            {u"방금 거 지워"_qs, u"지워 줘"_qs},
                            false});

    packs.insert(u"hi"_qs, {{u"अं"_qs, u"उम्म"_qs, u"अम्म"_qs, u"हम्म"_qs, u"um"_qs, u"uh"_qs},
                            {
                                {u"नया पैराग्राफ"_qs, paragraph},
                                {u"नई पंक्ति"_qs, lineFeed},
                                {u"नई लाइन"_qs, lineFeed},
                                {u"new line"_qs, lineFeed},
                                {u"प्रश्नवाचक चिह्न"_qs, u"?"_qs},
                                {u"प्रश्न चिह्न"_qs, u"?"_qs},
                                {u"क्वेश्चन मार्क"_qs, u"?"_qs},
                                {u"question mark"_qs, u"?"_qs},
                                {u"विस्मयादिबोधक चिह्न"_qs, u"!"_qs},
                                {u"पूर्ण विराम"_qs, u"\u0964"_qs},
                                {u"फुल स्टॉप"_qs, u"\u0964"_qs},
                                {u"full stop"_qs, u"\u0964"_qs},
                                {u"अल्पविराम"_qs, u","_qs},
                                {u"कॉमा"_qs, u","_qs},
                                {u"comma"_qs, u","_qs},
                            },
                            {u"इसे हटाओ"_qs, u"मिटाओ"_qs, u"scratch that"_qs},
                            false});
    return packs;
}

const QHash<QString, LanguagePack>& packs() {
    static const QHash<QString, LanguagePack> all = buildPacks();
    return all;
}

bool isKana(char32_t c) {
    return (c >= 0x3041 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF);
}

// Two kana are a syllable pair of countless words: "まる" closes 始まる, 決まる and 集まる, where it
// follows the kanji of the verb. Such a command is only taken where no kanji stands right before it;
// a longer command ("かぎかっことじ") is no part of ordinary words and may follow anything.
bool needsKanjiGuard(QStringView spoken) {
    if (spoken.size() > 2)
        return false;
    for (QChar c : spoken)
        if (!isKana(c.unicode()))
            return false;
    return true;
}

bool opensText(QChar c) {
    return c == u'\u201C' || c == u'(' || c == u'\u00BF' || c == u'\u00A1';
}

// The pattern of one spoken form of a pack: the blanks and marks around it that go with it, as the
// symbol needs them.
QString punctuationPattern(const QString& spoken, const QString& symbol, bool unspacedScript) {
    const QString s = escapePattern(spoken);
    if (unspacedScript) {
        const QString guard = needsKanjiGuard(spoken) ? u"(?<!\\p{Han})"_qs : QString();
        return u"[ \\t，。、,.]*"_qs + guard + s + u"[，。、,.]?[ \\t]*"_qs;
    }
    const QChar first = symbol.isEmpty() ? QChar() : symbol.front();
    const QChar last = symbol.isEmpty() ? QChar() : symbol.back();
    const bool leadAll = first == u' ' || first == u'\n' || opensText(first);
    const bool trailAll = last == u' ' || opensText(last);
    return u"(?i)"_qs + (leadAll ? u"\\s*"_qs : u"[\\s,]*"_qs) + u"(?<![\\p{L}])"_qs + s +
           u"(?![\\p{L}])[.,]?"_qs + (trailAll ? u"\\s*"_qs : QString());
}

} // namespace

std::optional<LanguagePack> languagePack(QStringView code) {
    const auto found = packs().constFind(code.toString());
    if (found == packs().cend())
        return std::nullopt;
    return *found;
}

QString stripPackFillers(const QString& text, const QStringList& fillers, bool unspacedScript) {
    if (fillers.isEmpty())
        return text;
    const QString alternatives = escapedJoin(fillers);
    const QString pattern = unspacedScript
                                ? u"(^|[\\s，。、！？,.!?])(?:"_qs + alternatives + u")[，、,]?\\s*"_qs
                                : u"(?i)(^|[\\s,])(?:"_qs + alternatives + u")(?=[\\s,.!?।]|$),?"_qs;
    static const ReplacementTemplate firstGroup(u"$1");
    return replaceAll(text, cachedPattern(pattern), firstGroup);
}

QString applyPackPunctuation(const QString& input, const QList<QPair<QString, QString>>& punctuation,
                             bool unspacedScript) {
    QString text = input;
    for (const auto& [spoken, symbol] : punctuation) {
        if (spoken.isEmpty())
            continue;
        text = replaceAllLiteral(text, cachedPattern(punctuationPattern(spoken, symbol, unspacedScript)),
                                 symbol);
    }
    return text;
}

} // namespace talvo::TextCleaner
