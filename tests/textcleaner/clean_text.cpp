// clean-text: runs the text cleaner over JSON lines, for trying and checking it from scripts.
//
// Each line of standard input is one JSON object: "text", and optionally the options by name:
// "removeFillers", "spokenPunctuation", "numbersAsFigures" (booleans), "category" ("email", "chat",
// "code", "general"), "language", "dictionary" ([{"heard", "written"}]), "snippets" ([{"trigger",
// "text"}]), and either "knownWords" (the words the word test knows) or "useHunspell": true (the
// system spell checker). Each line gets one line back: {"text": …}, or {"error": …} for a line that is
// not such an object.
//
// A line {"languagePack": CODE} instead asks for the spoken commands of a language: the answer is
// {"languagePack": {"fillers": [...], "punctuation": [[spoken, symbol], ...], "deletePhrases": [...],
// "unspacedScript": bool}}, or {"languagePack": null} for a code without a pack.

#include "textcleaner/TextCleaner.h"
#include "model/DictationLanguages.h"
#include "model/Prefs.h"
#include "model/SpellChecker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <iostream>
#include <string>

using namespace talvo;

namespace {

// Reads standard input line by line and answers each line on standard output with one compact JSON
// object. main passes the line to answer, which parses it, lets readOptions turn the fields into
// cleaner options and calls TextCleaner::clean, or goes to packJson when a language pack is asked
// for. The field readers throw BadInput at the first value of the wrong kind; answer catches it
// and makes its message the reply, so the loop goes on. The spell checker and the set of field
// names are built on first use and kept; nothing else passes from one line to the next.
struct BadInput {
    QString message;
};

// A missing field counts as false, so a switch is off unless asked for. Nothing is converted: 1,
// "true" and null are present but no booleans, and are refused.
bool boolField(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return false;
    if (!v.isBool())
        throw BadInput{u"\"%1\" must be true or false"_qs.arg(key)};
    return v.toBool();
}

// Has no default: a missing key reads as undefined, which is no string, so it throws like a wrong
// type. For an optional field the caller must test contains() first. The context goes before the
// key, as in: snippets: "text" must be a string.
QString stringField(const QJsonObject& o, const QString& key, const QString& context) {
    const QJsonValue v = o.value(key);
    if (!v.isString())
        throw BadInput{u"%1\"%2\" must be a string"_qs.arg(context, key)};
    return v.toString();
}

// A missing list reads as an empty one, so the loops over it simply do not run; null is refused.
QJsonArray arrayField(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        throw BadInput{u"\"%1\" must be a list"_qs.arg(key)};
    return v.toArray();
}

QJsonObject objectItem(const QJsonValue& v, const QString& list) {
    if (!v.isObject())
        throw BadInput{u"every item of \"%1\" must be an object"_qs.arg(list)};
    return v.toObject();
}

TextCleaner::Options readOptions(const QJsonObject& o) {
    static const QSet<QString> known = {
        u"text"_qs,       u"removeFillers"_qs, u"spokenPunctuation"_qs, u"numbersAsFigures"_qs,
        u"category"_qs,   u"language"_qs,      u"dictionary"_qs,        u"snippets"_qs,
        u"knownWords"_qs, u"useHunspell"_qs};
    // Names are checked before values, so that a misspelt option is reported instead of silently
    // leaving its default in force.
    for (const QString& key : o.keys())
        if (!known.contains(key))
            throw BadInput{u"unknown field \"%1\""_qs.arg(key)};

    TextCleaner::Options options;
    options.removeFillers = boolField(o, u"removeFillers"_qs);
    options.spokenPunctuation = boolField(o, u"spokenPunctuation"_qs);
    options.numbersAsFigures = boolField(o, u"numbersAsFigures"_qs);
    if (o.contains(u"category"_qs)) {
        const std::optional<AppCategory> category = appCategoryFromRaw(stringField(o, u"category"_qs, {}));
        if (!category)
            throw BadInput{u"\"category\" must be \"email\", \"chat\", \"code\" or \"general\""_qs};
        options.category = *category;
    }
    if (o.contains(u"language"_qs))
        options.language = stringField(o, u"language"_qs, {});
    for (const QJsonValue& v : arrayField(o, u"dictionary"_qs)) {
        const QJsonObject item = objectItem(v, u"dictionary"_qs);
        // The input carries no id, so each entry gets a fresh one. The values are positional: id,
        // heard, written.
        options.dictionary.append({QUuid::createUuid(), stringField(item, u"heard"_qs, u"dictionary: "_qs),
                                   stringField(item, u"written"_qs, u"dictionary: "_qs)});
    }
    for (const QJsonValue& v : arrayField(o, u"snippets"_qs)) {
        const QJsonObject item = objectItem(v, u"snippets"_qs);
        options.snippets.append({QUuid::createUuid(), stringField(item, u"trigger"_qs, u"snippets: "_qs),
                                 stringField(item, u"text"_qs, u"snippets: "_qs)});
    }
    // Read even when "knownWords" is given, so that the clash of the two can be seen below.
    const bool hunspell = boolField(o, u"useHunspell"_qs);
    // Asks for presence, not content: an empty list still installs a word test, one that answers
    // false for every word.
    if (o.contains(u"knownWords"_qs)) {
        if (hunspell)
            throw BadInput{u"\"knownWords\" and \"useHunspell\" exclude each other"_qs};
        QSet<QString> words;
        for (const QJsonValue& v : arrayField(o, u"knownWords"_qs)) {
            if (!v.isString())
                throw BadInput{u"every item of \"knownWords\" must be a string"_qs};
            words.insert(v.toString());
        }
        // The set is captured by value because the local one is gone when the options are used.
        options.isKnownWord = [words](const QString& word) { return words.contains(word); };
    } else if (hunspell) {
        // Static, so the checker is built for the first line that asks for it and serves later
        // lines; the lambda can use it without a capture.
        static const SpellChecker checker(SpellChecker::systemFolders(), Prefs::currentLocaleId());
        options.isKnownWord = [](const QString& word) { return checker.isKnownWord(word); };
    }
    return options;
}

QJsonValue packJson(const QString& code) {
    const std::optional<TextCleaner::LanguagePack> pack = TextCleaner::languagePack(code);
    if (!pack)
        return QJsonValue::Null;
    QJsonArray punctuation;
    // Pairs go out as arrays in table order. A JSON object would sort them by spoken form and lose
    // that order.
    for (const auto& [spoken, symbol] : pack->punctuation)
        punctuation.append(QJsonArray{spoken, symbol});
    return QJsonObject{{u"fillers"_qs, QJsonArray::fromStringList(pack->fillers)},
                       {u"punctuation"_qs, punctuation},
                       {u"deletePhrases"_qs, QJsonArray::fromStringList(pack->deletePhrases)},
                       {u"unspacedScript"_qs, pack->unspacedScript}};
}

// Compact output escapes line breaks inside strings, so a cleaned text with paragraphs still takes
// one line.
QByteArray answer(const std::string& line) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    QJsonObject reply;
    try {
        // The parser reports errors through this variable and does not throw. An empty line ends
        // here too.
        if (error.error != QJsonParseError::NoError)
            throw BadInput{u"not JSON: "_qs + error.errorString()};
        if (!doc.isObject())
            throw BadInput{u"not a JSON object"_qs};
        const QJsonObject o = doc.object();
        if (o.contains(u"languagePack"_qs)) {
            if (o.size() != 1)
                throw BadInput{u"\"languagePack\" is asked for alone"_qs};
            reply.insert(u"languagePack"_qs, packJson(stringField(o, u"languagePack"_qs, {})));
            return QJsonDocument(reply).toJson(QJsonDocument::Compact);
        }
        const QString text = stringField(o, u"text"_qs, {});
        reply.insert(u"text"_qs, TextCleaner::clean(text, readOptions(o)));
    } catch (const BadInput& bad) {
        // Replaces the whole reply, so an error never comes with other fields.
        reply = QJsonObject{{u"error"_qs, bad.message}};
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        // getline removes the '\n' but leaves the '\r' of Windows line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const QByteArray out = answer(line);
        std::cout.write(out.constData(), out.size());
        // Flushed per line, so a script that waits for an answer before writing its next line does
        // not hang.
        std::cout << '\n' << std::flush;
    }
    return 0;
}
