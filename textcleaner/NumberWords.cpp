// Spoken English numbers written as figures.

#include "textcleaner/CleanerRegex.h"
#include "textcleaner/TextCleanerPasses.h"

#include <QHash>
#include <QLocale>

namespace talvo::TextCleaner {

namespace {

// Finds runs of English number words in a text and writes them as figures, then turns "percent"
// and "dollars" after a digit into signs. convertNumbers splits the text into tokens, gathers each
// run of number words and hands it to numberWordsToFigures, which asks parseNumberWords for a
// single value and otherwise tries a clock time, then a string of digits. An empty optional means
// that the words stay words. Lookups share one static table, built on first use and only read
// afterwards.
enum class Kind { unit, tens, scale };

struct NumberWord {
    Kind kind;
    qint64 value;
};

const QHash<QString, NumberWord>& numberWords() {
    static const QHash<QString, NumberWord> words = [] {
        QHash<QString, NumberWord> w;
        const char* units[] = {"zero",    "one",     "two",       "three",    "four",
                               "five",    "six",     "seven",     "eight",    "nine",
                               "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                               "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
        for (qint64 i = 0; i < 20; ++i)
            w.insert(QString::fromLatin1(units[i]), {Kind::unit, i});
        const char* tens[] = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
        for (qint64 i = 0; i < 8; ++i)
            w.insert(QString::fromLatin1(tens[i]), {Kind::tens, (i + 2) * 10});
        w.insert(u"hundred"_qs, {Kind::scale, 100});
        w.insert(u"thousand"_qs, {Kind::scale, 1000});
        w.insert(u"million"_qs, {Kind::scale, 1000000});
        w.insert(u"billion"_qs, {Kind::scale, 1000000000});
        return w;
    }();
    return words;
}

// Keys are lower case and matched exactly, so the word must be lowered first. The pointer leads
// into the static table, which is why parseNumberWords can hold on to it from word to word.
const NumberWord* lookUp(QStringView word) {
    const auto& words = numberWords();
    const auto found = words.constFind(word.toString());
    return found == words.cend() ? nullptr : &*found;
}

bool isAnd(QStringView word) {
    return word == u"and";
}

QString figures(qint64 value) {
    // Up to four digits take no separator, so 2024 stays plain while 12500 becomes "12,500".
    if (value <= 9999)
        return QString::number(value);
    // QLocale is reentrant, not thread-safe: one per call, as `clean` runs on any thread.
    const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
    const QString grouped = usEnglish.toString(value);
    return grouped.isEmpty() ? QString::number(value) : grouped;
}

struct Token {
    qsizetype start;
    qsizetype end;
};

// Punctuation, tabs and line breaks end a run: "one, two" is read as two phrases.
bool onlySpaces(QStringView between) {
    if (between.isEmpty())
        return false;
    for (QChar c : between)
        if (c != u' ')
            return false;
    return true;
}

} // namespace

// `group` gathers the part below the next thousand, million or billion, and `total` holds the
// parts already closed. "two thousand three hundred and five" closes 2000, then builds 3, 300 and
// 305, giving 2305.
std::optional<qint64> parseNumberWords(const QStringList& words) {
    qint64 total = 0;
    qint64 group = 0;
    const NumberWord* previous = nullptr;
    for (const QString& word : words) {
        // `previous` is left as it was, so "one and two" still fails as a unit after a unit.
        if (isAnd(word))
            continue;
        const NumberWord* w = lookUp(word);
        if (!w)
            return std::nullopt;
        switch (w->kind) {
        case Kind::unit:
            if (previous && previous->kind == Kind::unit)
                return std::nullopt;
            // Only one to nine may follow a tens word: "twenty five" is 25, "twenty twelve" is no
            // number.
            if (previous && previous->kind == Kind::tens && (w->value == 0 || w->value > 9))
                return std::nullopt;
            group += w->value; // below 20 after a tens word or a scale: cannot overflow a group
            break;
        case Kind::tens:
            // Refusing "ten thirty" here is what lets numberWordsToFigures read it as a time.
            if (previous && (previous->kind == Kind::unit || previous->kind == Kind::tens))
                return std::nullopt;
            group += w->value;
            break;
        case Kind::scale: {
            const qint64 m = group <= 1 ? 1 : group;
            qint64 scaled = 0;
            // Long chains ("hundred hundred hundred ...") leave 64 bits: then the words are no number.
            if (__builtin_mul_overflow(m, w->value, &scaled))
                return std::nullopt;
            // "hundred" keeps the group open so that a later scale can multiply it: "two hundred
            // thousand" goes from 200 to 200000.
            if (w->value == 100) {
                group = scaled;
            } else {
                if (__builtin_add_overflow(total, scaled, &total))
                    return std::nullopt;
                group = 0;
            }
            break;
        }
        }
        previous = w;
    }
    qint64 result = 0;
    if (__builtin_add_overflow(total, group, &result))
        return std::nullopt;
    return result;
}

std::optional<QString> numberWordsToFigures(const QStringList& words) {
    if (const std::optional<qint64> value = parseNumberWords(words))
        return figures(*value);

    // "one and two" is two numbers, not the digits 12 nor a time: "and" joins the parts of one number
    // only, so words with "and" that make no number stay words.
    if (words.contains(u"and"_qs))
        return std::nullopt;

    const NumberWord* first = words.isEmpty() ? nullptr : lookUp(words.front());
    // An hour from 1 to 12 followed by 10 to 59 is a time: "three forty five" gives 3:45. Smaller
    // minutes fall through to the digits, so "one two" becomes 12.
    if (words.size() >= 2 && first && first->kind == Kind::unit && first->value >= 1 && first->value <= 12) {
        const std::optional<qint64> minutes = parseNumberWords(words.mid(1));
        if (minutes && *minutes >= 10 && *minutes <= 59)
            return QString::number(first->value) + u':' + QString::number(*minutes).rightJustified(2, u'0');
    }

    QString digits;
    for (const QString& word : words) {
        const NumberWord* w = lookUp(word);
        // Spelled-out digits keep their leading zeros, as in "zero four two" giving 042; one word
        // above nine rejects the whole phrase.
        if (!w || w->kind != Kind::unit || w->value > 9)
            return std::nullopt;
        digits += QChar(char16_t(u'0' + w->value));
    }
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

QString convertNumbers(const QString& text) {
    static const QRegularExpression tokenPattern = makePattern(u"[A-Za-z]+(?:-[A-Za-z]+)*"_qs);
    QList<Token> tokens;
    for (auto it = tokenPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        tokens.append({m.capturedStart(), m.capturedEnd()});
    }

    QString out;
    qsizetype lastEnd = 0;
    for (qsizetype i = 0; i < tokens.size();) {
        QStringList words;
        qsizetype lastNumberToken = -1;
        qsizetype length = 0;
        for (qsizetype j = i; j < tokens.size(); ++j) {
            if (j > i &&
                !onlySpaces(QStringView(text).mid(tokens[j - 1].end, tokens[j].start - tokens[j - 1].end)))
                break;
            const QString lower = text.mid(tokens[j].start, tokens[j].end - tokens[j].start).toLower();
            const QStringList parts = lower.split(u'-');
            bool allNumbers = true;
            // Every part of a hyphenated token must be a number word: "twenty-five" passes,
            // "one-way" ends the run.
            for (const QString& part : parts)
                allNumbers = allNumbers && lookUp(part);
            if (allNumbers) {
                words += parts;
                lastNumberToken = j;
                // `length` moves only on number words, so a trailing "and", as in "twenty and
                // then", is cut from the phrase and stays in the text.
                length = words.size();
            } else if (isAnd(lower) && !words.isEmpty()) {
                words.append(lower);
            } else {
                break;
            }
        }
        if (lastNumberToken < 0) {
            ++i;
            continue;
        }
        const QStringList phrase = words.mid(0, length);
        const qsizetype k = phrase.size() - phrase.count(u"and"_qs);
        // The first word is a number word, because "and" is only added to a list that has one, so
        // the pointer is not null here.
        const bool startsWithScale = lookUp(phrase.front())->kind == Kind::scale;
        const std::optional<QString> written = startsWithScale ? std::nullopt : numberWordsToFigures(phrase);
        bool keep = !written;
        // A lone word below ten stays a word: "five" is kept, "ten" becomes 10.
        if (!keep && k < 2) {
            const std::optional<qint64> value = parseNumberWords(phrase);
            keep = !value || *value < 10;
        }
        if (!keep) {
            out += QStringView(text).mid(lastEnd, tokens[i].start - lastEnd);
            out += *written;
            lastEnd = tokens[lastNumberToken].end;
        }
        // A phrase left as words is not taken apart: its tail is no number of its own.
        i = lastNumberToken + 1;
    }
    // Kept phrases did not move `lastEnd`, so they are copied here or with the text before the
    // next figure.
    out += QStringView(text).mid(lastEnd);

    // These run after the conversion because they need a digit in front: "fifty percent" is "50
    // percent" by now and becomes "50%", while "five percent" stays.
    static const QRegularExpression percent = makePattern(u"(\\d)\\s+percent\\b"_qs);
    static const ReplacementTemplate percentSign(u"$1%");
    static const QRegularExpression dollars = makePattern(u"(?i)\\b(\\d[\\d,.]*)\\s+dollars?\\b"_qs);
    static const ReplacementTemplate dollarSign(u"\\$$1");
    return replaceAll(replaceAll(out, percent, percentSign), dollars, dollarSign);
}

} // namespace talvo::TextCleaner
