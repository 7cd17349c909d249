// The user's vocabulary in the text cleaner: snippets spoken as the whole utterance or inline, and
// dictionary entries that replace what the recogniser heard by what the user wants written.

#include "textcleaner/CleanerRegex.h"
#include "textcleaner/TextCleanerPasses.h"

#include "model/TextClasses.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace talvo::TextCleaner {

namespace {

// A match must not start or end inside a word, nor inside a snippet placeholder, whose index digits
// would otherwise count as a word of their own and be replaced, losing the snippet.
const QString wordStart = u"(?<![\\p{L}\\p{N}\\x{E000}])"_qs;
const QString wordEnd = u"(?![\\p{L}\\p{N}\\x{E001}])"_qs;

bool usable(const Snippet& snippet) {
    return !snippet.trigger.trimmed().isEmpty() && !snippet.text.isEmpty();
}

bool isLetterOrNumber(char32_t cp) {
    const QChar::Category c = QChar::category(cp);
    return (c >= QChar::Number_DecimalDigit && c <= QChar::Number_Other) ||
           (c >= QChar::Letter_Uppercase && c <= QChar::Letter_Other);
}

// Each maximal run of code points for which `inRun` holds, passed to `visit` as (start, end) in UTF-16
// units; a surrogate pair is one code point.
template <typename InRun, typename Visit> void forEachRun(QStringView text, InRun&& inRun, Visit&& visit) {
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size();) {
        char32_t cp = 0;
        qsizetype len = 1;
        if (i < text.size()) {
            cp = text[i].unicode();
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
                len = 2;
            }
        }
        const bool in = i < text.size() && inRun(cp);
        if (in && start < 0)
            start = i;
        if (!in && start >= 0) {
            visit(start, i);
            start = -1;
        }
        i += len;
    }
}

// The case-folded runs of letters and numbers of `text`, passed one by one to `visit`.
template <typename Visit> void forEachFoldedToken(QStringView text, Visit&& visit) {
    const QString folded = text.toString().toCaseFolded();
    forEachRun(folded, isLetterOrNumber,
               [&](qsizetype start, qsizetype end) { visit(QStringView(folded).mid(start, end - start)); });
}

// Building and running a pattern costs far more than a look-up. Every pattern built from a phrase matches
// it caselessly and never inside a run of letters and numbers, so each such run of the phrase must be a
// whole run of the text: a phrase with a run the text lacks cannot match, and its pattern is skipped.
class TokenSet {
public:
    explicit TokenSet(const QString& text) { add(text); }
    /// Records the runs of text that a replacement put in. Neither side of a replaced match is a letter
    /// or number, so the runs of the inserted text are the only new ones; runs that went away may stay,
    /// which only lets a pattern run in vain.
    void add(QStringView inserted) {
        forEachFoldedToken(inserted, [this](QStringView token) { m_tokens.insert(token.toString()); });
    }
    bool mayContain(QStringView phrase) const {
        bool all = true;
        forEachFoldedToken(phrase,
                           [&](QStringView token) { all = all && m_tokens.contains(token.toString()); });
        return all;
    }

private:
    QSet<QString> m_tokens;
};

// Phonetic keys of the texts one call has seen: windows overlap, and every entry's written form needs one.
class KeyCache {
public:
    QString of(const QString& text) {
        auto found = m_keys.find(text);
        if (found == m_keys.end())
            found = m_keys.insert(text, phoneticKey(text));
        return *found;
    }

private:
    QHash<QString, QString> m_keys;
};

bool joinsWindow(QStringView between) {
    for (QChar c : between)
        if (c != u'-' && c.category() != QChar::Separator_Space)
            return false;
    return !between.isEmpty();
}

bool isTokenCharacter(char32_t cp) {
    return cp == u'\'' || cp == u'\u2019' || isLetterOrNumber(cp);
}

// The runs of one to three neighbouring tokens of a text that may be a near miss of a written form,
// with their keys, ordered by the first letter and length of the key. A written form's key can only
// be within one edit of keys that start alike and differ in length by at most one, so each entry looks
// at a few windows instead of all of them, and a text is taken apart once for the whole dictionary.
class FuzzyWindows {
public:
    FuzzyWindows(const QString& text, KeyCache& keys) : m_text(text) {
        findTokens();
        m_known.fill(-1, m_tokens.size());
        m_firstWindow.reserve(m_tokens.size() + 1);
        m_windows.reserve(m_tokens.size() * maxWindow);
        QString joined; // reused: a key is looked up by the joined tokens without a new string each time
        for (qsizetype i = 0; i < m_tokens.size(); ++i) {
            m_firstWindow.append(m_windows.size());
            joined.resize(0);
            for (qsizetype size = 1; size <= maxWindow && i + size <= m_tokens.size(); ++size) {
                const qsizetype last = i + size - 1;
                if (size > 1 && !joinsWindow(between(last - 1, last)))
                    break;
                joined += tokenText(last);
                const QString key = keys.of(joined);
                if (key.size() > 2)
                    m_byKey.push_back({key.front().unicode(), key.size(), m_windows.size()});
                m_windows.append({i, size, key});
            }
        }
        m_firstWindow.append(m_windows.size());
        std::sort(m_byKey.begin(), m_byKey.end());
    }

    /// The text with the near misses of `written` replaced, or nothing when there is none.
    std::optional<QString> correct(const QString& written, const QString& writtenKey,
                                   const std::function<bool(const QString&)>& isKnownWord) {
        // Distances of the windows that sound like the written form; no other window can be replaced.
        QHash<qsizetype, int> distances;
        const char16_t first = writtenKey.front().unicode();
        const auto from =
            std::lower_bound(m_byKey.begin(), m_byKey.end(), IndexEntry{first, writtenKey.size() - 1, 0});
        const auto to = std::lower_bound(from, m_byKey.end(), IndexEntry{first, writtenKey.size() + 2, 0});
        for (auto it = from; it != to; ++it)
            if (const std::optional<int> d = keyDistance(m_windows[it->window].key, writtenKey))
                distances.insert(it->window, *d);
        if (distances.isEmpty())
            return std::nullopt;

        const QString target = written.toLower();
        const qsizetype writtenWords = written.split(u' ', Qt::SkipEmptyParts).size();
        const qsizetype widest = std::min<qsizetype>(writtenWords + 2, maxWindow);
        QString out;
        qsizetype lastEnd = 0;
        bool changed = false;
        for (qsizetype i = 0; i < m_tokens.size();) {
            std::optional<qsizetype> best;
            int bestDistance = 0;
            bool alreadyThere = false;
            for (qsizetype id = m_firstWindow[i]; id < m_firstWindow[i + 1]; ++id) {
                const Window& w = m_windows[id];
                if (w.size > widest)
                    break;
                if (spacedLower(w) == target) {
                    alreadyThere = true;
                    break;
                }
                const auto d = distances.constFind(id);
                if (d == distances.cend() || (best && *d >= bestDistance))
                    continue;
                if (isKnownWord && allKnown(w, isKnownWord))
                    continue;
                best = id;
                bestDistance = *d;
            }
            if (!best || alreadyThere) {
                ++i;
                continue;
            }
            const Window& w = m_windows[*best];
            out += QStringView(m_text).mid(lastEnd, m_tokens[i].start - lastEnd);
            out += written;
            lastEnd = m_tokens[i + w.size - 1].end;
            changed = true;
            i += w.size;
        }
        if (!changed)
            return std::nullopt;
        out += QStringView(m_text).mid(lastEnd);
        return out;
    }

private:
    static constexpr qsizetype maxWindow = 3;

    struct Token {
        qsizetype start;
        qsizetype end;
    };
    struct Window {
        qsizetype first;
        qsizetype size;
        QString key; // key of the tokens joined with nothing between them
    };
    struct IndexEntry {
        char16_t first; // the key's first letter
        qsizetype length;
        qsizetype window;
        auto operator<=>(const IndexEntry&) const = default;
    };

    // Maximal runs of letters, numbers and apostrophes.
    void findTokens() {
        forEachRun(m_text, isTokenCharacter, [this](qsizetype start, qsizetype end) {
            m_tokens.append({start, end});
        });
    }

    QStringView tokenText(qsizetype i) const {
        return QStringView(m_text).mid(m_tokens[i].start, m_tokens[i].end - m_tokens[i].start);
    }
    QStringView between(qsizetype a, qsizetype b) const {
        return QStringView(m_text).mid(m_tokens[a].end, m_tokens[b].start - m_tokens[a].end);
    }
    // The window's tokens joined by single spaces, lower-cased.
    QString spacedLower(const Window& w) const {
        QString spaced;
        for (qsizetype t = w.first; t < w.first + w.size; ++t) {
            if (t > w.first)
                spaced += u' ';
            spaced += tokenText(t);
        }
        return spaced.toLower();
    }
    bool allKnown(const Window& w, const std::function<bool(const QString&)>& isKnownWord) {
        for (qsizetype t = w.first; t < w.first + w.size; ++t) {
            if (m_known[t] < 0)
                m_known[t] = isKnownWord(tokenText(t).toString()) ? 1 : 0;
            if (m_known[t] == 0)
                return false;
        }
        return true;
    }

    QString m_text;
    QList<Token> m_tokens;
    QList<Window> m_windows;        // by first token, then by size
    QList<qsizetype> m_firstWindow; // token i's windows are m_firstWindow[i] .. m_firstWindow[i + 1]
    QList<qint8> m_known;           // the word test's answer per token, asked once: -1 not yet
    std::vector<IndexEntry> m_byKey;
};

} // namespace

QString normalizedWords(QStringView text) {
    const QString lower = text.toString().toLower();
    QString out;
    out.reserve(lower.size());
    forEachRun(lower, isAlphanumeric, [&](qsizetype start, qsizetype end) {
        if (!out.isEmpty())
            out += u' ';
        out += QStringView(lower).mid(start, end - start);
    });
    return out;
}

std::optional<QString> matchWholeSnippet(const QString& text, const QList<Snippet>& snippets) {
    const QString utterance = normalizedWords(text);
    if (utterance.isEmpty())
        return std::nullopt;
    std::optional<SpokenPhrase> spoken; // made once, for the first trigger that is not equal
    for (const Snippet& snippet : snippets) {
        if (!usable(snippet))
            continue;
        const QString trigger = normalizedWords(snippet.trigger);
        if (trigger == utterance)
            return snippet.text;
        if (!spoken)
            spoken.emplace(utterance);
        if (soundsAlike(*spoken, trigger))
            return snippet.text;
    }
    return std::nullopt;
}

QString protectSnippets(const QString& input, const QList<Snippet>& snippets, QStringList& placeholders) {
    QString text = input;
    TokenSet tokens(text);
    for (const Snippet& snippet : snippets) {
        if (!usable(snippet))
            continue;
        const QStringList words = normalizedWords(snippet.trigger).split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || !tokens.mayContain(words.join(u' ')))
            continue;
        const QRegularExpression re =
            cachedPattern(u"(?i)"_qs + wordStart + escapedJoin(words, u"[\\s,.-]+") + wordEnd + u"[.]?"_qs);
        if (!re.isValid())
            continue;
        for (QRegularExpressionMatch m = re.match(text); m.hasMatch(); m = re.match(text)) {
            const QString placeholder = snippetPlaceholder(placeholders.size());
            text.replace(m.capturedStart(), m.capturedLength(), placeholder);
            placeholders.append(snippet.text);
            tokens.add(placeholder);
        }
    }
    return text;
}

QString fuzzyCorrect(const QString& text, const QString& written,
                     const std::function<bool(const QString&)>& isKnownWord) {
    const QString writtenKey = phoneticKey(written);
    if (writtenKey.size() < 3)
        return text;
    KeyCache keys;
    return FuzzyWindows(text, keys).correct(written, writtenKey, isKnownWord).value_or(text);
}

QString applyDictionary(const QString& input, const QList<DictionaryEntry>& dictionary,
                        const std::function<bool(const QString&)>& isKnownWord) {
    QString text = input;
    TokenSet tokens(text);
    KeyCache keys;
    // The windows of `text` for correction by sound, made when first needed and again after a change.
    std::optional<FuzzyWindows> windows;
    const auto changeTo = [&](QString changed, const QString& inserted) {
        text = std::move(changed);
        tokens.add(inserted);
        windows.reset();
    };
    const auto replaceWhole = [&](const QString& phrase, const QString& written) {
        if (!tokens.mayContain(phrase))
            return;
        const QRegularExpression re = cachedPattern(u"(?i)"_qs + wordStart + escapePattern(phrase) + wordEnd);
        QString replaced = replaceAllLiteral(text, re, written);
        if (replaced != text)
            changeTo(std::move(replaced), written);
    };
    for (const DictionaryEntry& entry : dictionary) {
        const QString written = entry.written.trimmed();
        if (written.isEmpty())
            continue;
        for (const QString& piece : entry.heard.split(u',', Qt::SkipEmptyParts)) {
            const QString heard = piece.trimmed();
            if (!heard.isEmpty())
                replaceWhole(heard, written);
        }
        // Occurrences that differ only in case take the user's spelling.
        replaceWhole(written, written);

        const QString writtenKey = keys.of(written);
        if (writtenKey.size() < 3)
            continue; // too short a key to tell a near miss from another word
        if (!windows)
            windows.emplace(text, keys);
        if (std::optional<QString> corrected = windows->correct(written, writtenKey, isKnownWord))
            changeTo(std::move(*corrected), written);
    }
    return text;
}

} // namespace talvo::TextCleaner
