// How forgiving the vocabulary is of the recogniser: a key of consonants that words sounding alike
// share, and the edit distance between what was heard and what the user wrote.

#include "textcleaner/TextCleanerPasses.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::TextCleaner {

namespace {

// Lower-case ASCII letters of `text` after folding away diacritics ("É" gives "e"); every other
// character, "ß" included, goes.
std::string foldedAsciiLetters(QStringView text) {
    std::string out;
    out.reserve(size_t(text.size()));
    bool ascii = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (u >= 'A' && u <= 'Z')
            out += char(u - 'A' + 'a');
        else if (u >= 'a' && u <= 'z')
            out += char(u);
    }
    if (ascii)
        return out;
    out.clear();
    const QString decomposed = text.toString().toLower().normalized(QString::NormalizationForm_D);
    for (QChar c : decomposed) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z')
            out += char(u);
    }
    return out;
}

void replaceAllIn(std::string& s, std::string_view from, std::string_view to) {
    const size_t first = s.find(from);
    if (first == std::string::npos)
        return;
    if (to.size() <= from.size()) {
        // Shrinking rules (all but one) rewrite the text in place: keys are made for every window.
        size_t w = first;
        for (size_t r = first; r < s.size();) {
            if (s.compare(r, from.size(), from) == 0) {
                s.replace(w, to.size(), to);
                w += to.size();
                r += from.size();
            } else {
                s[w++] = s[r++];
            }
        }
        s.resize(w);
        return;
    }
    std::string out;
    out.reserve(s.size() + 4);
    size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
        } else {
            out += s[i++];
        }
    }
    s.swap(out);
}

bool isVowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// `text` in canonical composed form, so that equal characters compare equal.
QString composed(QStringView text) {
    return text.toString().normalized(QString::NormalizationForm_C);
}

// One user-perceived character per UTF-16 unit: no surrogate, no combining mark, no CR LF pair.
bool isSimple(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x300 || c == u'\r')
            return false;
    return true;
}

template <typename Seq> qsizetype levenshtein(const Seq& a, const Seq& b) {
    const qsizetype n = qsizetype(a.size());
    const qsizetype m = qsizetype(b.size());
    if (n == 0)
        return m;
    if (m == 0)
        return n;
    std::vector<qsizetype> row(size_t(m + 1));
    for (qsizetype j = 0; j <= m; ++j)
        row[size_t(j)] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype above = row[size_t(j)];
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[size_t(m)];
}

// Whether one insertion, deletion or substitution at most turns `a` into `b`: the distance test of
// keys, run for many windows, without filling a table.
bool withinOneEdit(QStringView a, QStringView b) {
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    qsizetype i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    if (a.size() == b.size())
        return a.mid(i + 1) == b.mid(i + 1) || i == a.size();
    return a.mid(i) == b.mid(i + 1);
}

qsizetype characterCount(QStringView text) {
    return isSimple(text) ? text.size() : graphemes(composed(text)).size();
}

} // namespace

QString phoneticKey(QStringView text) {
    std::string s = foldedAsciiLetters(text);
    if (s.empty())
        return QString();
    static constexpr std::pair<std::string_view, std::string_view> rules[] = {
        {"ph", "f"}, {"ck", "k"}, {"sch", "sk"}, {"sh", "s"}, {"ch", "k"}, {"th", "t"}, {"gh", "g"},
        {"c", "k"},  {"q", "k"},  {"z", "s"},    {"x", "ks"}, {"w", ""},   {"h", ""},   {"y", "i"},
        {"v", "f"},  {"b", "p"},  {"d", "t"},    {"g", "k"},  {"j", "k"},
    };
    for (const auto& [from, to] : rules)
        replaceAllIn(s, from, to);
    if (s.empty())
        return QString();
    std::string key(1, s[0]);
    for (size_t i = 1; i < s.size(); ++i)
        if (!isVowel(s[i]) && s[i] != key.back())
            key += s[i];
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

qsizetype editDistance(QStringView a, QStringView b) {
    if (isSimple(a) && isSimple(b))
        return levenshtein(a, b);
    const QString ca = composed(a);
    const QString cb = composed(b);
    return levenshtein(graphemes(ca), graphemes(cb));
}

SpokenPhrase::SpokenPhrase(QStringView phrase)
    : text(phrase.toString()), key(phoneticKey(phrase)), length(characterCount(phrase)) {}

bool soundsAlike(QStringView a, QStringView b) {
    return soundsAlike(SpokenPhrase(a), b);
}

bool soundsAlike(const SpokenPhrase& a, QStringView b) {
    if (a.text == b)
        return true;
    if (a.key.size() >= 3 && a.key == phoneticKey(b))
        return true;
    const qsizetype la = a.length;
    const qsizetype lb = characterCount(b);
    const qsizetype m = std::max(la, lb);
    if (m < 8)
        return false;
    const qsizetype allowed = m / 6;
    // The distance is at least the difference in length: a long utterance never needs the full count.
    if (std::abs(la - lb) > allowed)
        return false;
    return editDistance(a.text, b) <= allowed;
}

std::optional<int> keyDistance(QStringView candidateKey, QStringView writtenKey) {
    const QStringView kc = candidateKey;
    const QStringView kw = writtenKey;
    if (kc.size() <= 2 || kw.size() <= 2 || kc.front() != kw.front())
        return std::nullopt;
    if (kc == kw)
        return 0;
    if (kw.size() > 4 && withinOneEdit(kc, kw))
        return 1;
    return std::nullopt;
}

std::optional<int> phoneticDistance(QStringView candidate, QStringView written) {
    return keyDistance(phoneticKey(candidate), phoneticKey(written));
}

} // namespace talvo::TextCleaner
