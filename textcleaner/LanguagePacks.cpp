// Spoken commands and fillers of languages other than English: the packs, read from LanguagePacks.json,
// and the passes that apply them.

#include "textcleaner/CleanerRegex.h"
#include "textcleaner/TextCleanerPasses.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvo::TextCleaner {

namespace {

// The packs are data, kept in LanguagePacks.json and compiled in: each language code maps to its
// "fillers", its "punctuation" as [spoken, symbol] pairs in the order they are applied, its
// "deletePhrases" and whether it is an "unspacedScript". The file is part of the program, so a file that
// does not read as such is a broken build, not a user's error.
[[noreturn]] void brokenPacks(const QString& what) {
    qFatal("LanguagePacks.json: %s", qUtf8Printable(what));
}

QStringList stringList(const QJsonValue& value, const QString& where) {
    if (!value.isArray())
        brokenPacks(where + u" is not a list"_qs);
    QStringList strings;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            brokenPacks(where + u" holds something other than text"_qs);
        strings.append(item.toString());
    }
    return strings;
}

LanguagePack readPack(const QJsonObject& json, const QString& code) {
    LanguagePack pack;
    pack.fillers = stringList(json.value(u"fillers"_qs), code + u" fillers"_qs);
    const QJsonValue punctuation = json.value(u"punctuation"_qs);
    if (!punctuation.isArray())
        brokenPacks(code + u" punctuation is not a list"_qs);
    for (const QJsonValue& pair : punctuation.toArray()) {
        const QStringList both = stringList(pair, code + u" punctuation"_qs);
        if (both.size() != 2)
            brokenPacks(code + u" punctuation holds a row that is not [spoken, symbol]"_qs);
        pack.punctuation.append({both[0], both[1]});
    }
    pack.deletePhrases = stringList(json.value(u"deletePhrases"_qs), code + u" deletePhrases"_qs);
    const QJsonValue unspaced = json.value(u"unspacedScript"_qs);
    if (!unspaced.isBool())
        brokenPacks(code + u" unspacedScript is not true or false"_qs);
    pack.unspacedScript = unspaced.toBool();
    return pack;
}

QHash<QString, LanguagePack> readPacks() {
    QFile file(u":/talvo/textcleaner/LanguagePacks.json"_qs);
    if (!file.open(QIODevice::ReadOnly))
        brokenPacks(u"not in the program's resources"_qs);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject())
        brokenPacks(u"not a JSON object: "_qs + error.errorString());
    QHash<QString, LanguagePack> packs;
    const QJsonObject all = doc.object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it->isObject())
            brokenPacks(it.key() + u" is not an object"_qs);
        packs.insert(it.key(), readPack(it->toObject(), it.key()));
    }
    return packs;
}

const QHash<QString, LanguagePack>& packs() {
    static const QHash<QString, LanguagePack> all = readPacks();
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
