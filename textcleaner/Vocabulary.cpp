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

// Phonetic keys of the texts one call has seen: a text made anew after a replacement has mostly the
// same windows as before.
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
// After a correction the windows follow the corrected text: only those that touch a written form are
// made anew.
class FuzzyWindows {
public:
    /// A corrected text, and the runs of tokens (first, count) of the text before that became the
    /// written form, in order.
    struct Correction {
        QString text;
        QList<std::pair<qsizetype, qsizetype>> replaced;
    };

    FuzzyWindows(const QString& text, KeyCache& keys) : m_text(text) {
        forEachRun(m_text, isTokenCharacter,
                   [this](qsizetype start, qsizetype end) { m_tokens.append({start, end}); });
        makeWindows(keys, QList<qsizetype>(m_tokens.size(), -1), {});
    }

    /// The text with the near misses of `written` replaced, or nothing when there is none.
    std::optional<Correction> correct(const QString& written, const QString& writtenKey,
                                      const std::function<bool(const QString&)>& isKnownWord) {
        // Distances of the windows that sound like the written form; no other window can be replaced,
        // so only the tokens where one of them starts need a look.
        QHash<qsizetype, int> distances;
        QList<qsizetype> starts;
        const char16_t first = writtenKey.front().unicode();
        const auto from =
            std::lower_bound(m_byKey.begin(), m_byKey.end(), IndexEntry{first, writtenKey.size() - 1, 0});
        const auto to = std::lower_bound(from, m_byKey.end(), IndexEntry{first, writtenKey.size() + 2, 0});
        for (auto it = from; it != to; ++it)
            if (const std::optional<int> d = keyDistance(m_windows[it->window].key, writtenKey)) {
                distances.insert(it->window, *d);
                starts.append(m_windows[it->window].first);
            }
        if (distances.isEmpty())
            return std::nullopt;
        std::sort(starts.begin(), starts.end());

        const QString target = written.toLower();
        const qsizetype writtenWords = written.split(u' ', Qt::SkipEmptyParts).size();
        const qsizetype widest = std::min<qsizetype>(writtenWords + 2, maxWindow);
        Correction result;
        qsizetype lastEnd = 0;
        for (auto next = starts.cbegin(); next != starts.cend();) {
            const qsizetype i = *next;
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
            // The next token to look at: past the replaced window, else the next one with a candidate.
            const qsizetype resume = best && !alreadyThere ? i + m_windows[*best].size : i + 1;
            next = std::lower_bound(next, starts.cend(), resume);
            if (!best || alreadyThere)
                continue;
            const Window& w = m_windows[*best];
            result.text += QStringView(m_text).mid(lastEnd, m_tokens[i].start - lastEnd);
            result.text += written;
            lastEnd = m_tokens[i + w.size - 1].end;
            result.replaced.append({i, w.size});
        }
        if (result.replaced.isEmpty())
            return std::nullopt;
        result.text += QStringView(m_text).mid(lastEnd);
        return result;
    }

    /// Takes the text of `correction`, made by `correct` with `written`. The tokens of the written
    /// form take the place of the replaced ones; the others keep their windows' keys and word tests.
    void follow(Correction correction, const QString& written, KeyCache& keys) {
        QList<Token> writtenTokens;
        forEachRun(written, isTokenCharacter,
                   [&](qsizetype start, qsizetype end) { writtenTokens.append({start, end}); });
        const bool oneWordForOne =
            writtenTokens.size() == 1 && writtenTokens[0].start == 0 &&
            writtenTokens[0].end == written.size() &&
            std::all_of(correction.replaced.cbegin(), correction.replaced.cend(),
                        [](const auto& run) { return run.second == 1; });
        if (oneWordForOne) {
            replaceWords(std::move(correction), written);
            return;
        }
        QList<Token> tokens;
        QList<qsizetype> before; // each token's index in the text before, -1 for a written one
        tokens.reserve(m_tokens.size() + writtenTokens.size() * correction.replaced.size());
        before.reserve(tokens.capacity());
        qsizetype shift = 0;
        auto replaced = correction.replaced.cbegin();
        for (qsizetype t = 0; t < m_tokens.size();) {
            if (replaced != correction.replaced.cend() && replaced->first == t) {
                const qsizetype start = m_tokens[t].start + shift;
                for (const Token& w : writtenTokens) {
                    tokens.append({start + w.start, start + w.end});
                    before.append(-1);
                }
                const qsizetype end = m_tokens[t + replaced->second - 1].end;
                shift += written.size() - (end - m_tokens[t].start);
                t += replaced->second;
                ++replaced;
                continue;
            }
            tokens.append({m_tokens[t].start + shift, m_tokens[t].end + shift});
            before.append(t);
            ++t;
        }
        Previous previous{std::move(m_windows), std::move(m_firstWindow), std::move(m_known)};
        m_text = std::move(correction.text);
        m_tokens = std::move(tokens);
        makeWindows(keys, before, previous);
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
    // The windows of the text before a correction, whose keys and word tests carry over.
    struct Previous {
        QList<Window> windows;
        QList<qsizetype> firstWindow;
        QList<qint8> known;
    };

    // The common correction, one word by another: every window stays where it is, and only the keys of
    // the windows over a replaced word are made anew.
    void replaceWords(Correction correction, const QString& written) {
        QList<qsizetype> windows; // over a replaced word
        qsizetype shift = 0;
        auto replaced = correction.replaced.cbegin();
        for (qsizetype t = 0; t < m_tokens.size(); ++t) {
            Token& token = m_tokens[t];
            const qsizetype length = token.end - token.start;
            token.start += shift;
            token.end += shift;
            if (replaced == correction.replaced.cend() || replaced->first != t)
                continue;
            ++replaced;
            token.end = token.start + written.size();
            shift += written.size() - length;
            m_known[t] = -1;
            const qsizetype from = m_firstWindow[std::max<qsizetype>(0, t - maxWindow + 1)];
            for (qsizetype id = from; id < m_firstWindow[t + 1]; ++id)
                if (m_windows[id].first + m_windows[id].size > t)
                    windows.append(id);
        }
        m_text = std::move(correction.text);
        std::sort(windows.begin(), windows.end());
        windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
        m_byKey.erase(std::remove_if(m_byKey.begin(), m_byKey.end(),
                                     [&](const IndexEntry& e) {
                                         return std::binary_search(windows.cbegin(), windows.cend(), e.window);
                                     }),
                      m_byKey.end());
        // The words' own windows first: whether a wider window is a candidate depends on them.
        std::stable_partition(windows.begin(), windows.end(), [this](qsizetype id) { return m_windows[id].size == 1; });
        QString joined;
        for (const qsizetype id : windows) {
            Window& w = m_windows[id];
            joined.resize(0);
            for (qsizetype t = w.first; t < w.first + w.size; ++t)
                joined += tokenText(t);
            w.key = phoneticKey(joined);
        }
        for (const qsizetype id : windows) {
            const Window& w = m_windows[id];
            if (isCandidate(w)) {
                const IndexEntry entry{w.key.front().unicode(), w.key.size(), id};
                m_byKey.insert(std::lower_bound(m_byKey.begin(), m_byKey.end(), entry), entry);
            }
        }
    }

    // Whether a window may be a near miss: a key long enough to tell, and words at both ends that make
    // a sound. A word of another script or a number at an end adds nothing to the key, so it would be
    // replaced along with the near miss beside it.
    bool isCandidate(const Window& w) const {
        const auto sounds = [this](qsizetype t) { return !m_windows[m_firstWindow[t]].key.isEmpty(); };
        return w.key.size() > 2 && (w.size == 1 || (sounds(w.first) && sounds(w.first + w.size - 1)));
    }

    // The windows of the tokens; `before` maps each token to the same token of `previous`, or -1.
    void makeWindows(KeyCache& keys, const QList<qsizetype>& before, const Previous& previous) {
        m_known.fill(-1, m_tokens.size());
        m_firstWindow.clear();
        m_firstWindow.reserve(m_tokens.size() + 1);
        m_windows.clear();
        m_windows.reserve(m_tokens.size() * maxWindow);
        m_byKey.clear();
        QString joined; // reused: no new string per window
        for (qsizetype i = 0; i < m_tokens.size(); ++i) {
            m_firstWindow.append(m_windows.size());
            if (before[i] >= 0)
                m_known[i] = previous.known[before[i]];
            bool unchanged = true; // the window's tokens are neighbours, as they were before
            for (qsizetype size = 1; size <= maxWindow && i + size <= m_tokens.size(); ++size) {
                const qsizetype last = i + size - 1;
                if (size > 1 && !joinsWindow(between(last - 1, last)))
                    break;
                unchanged = unchanged && before[last] >= 0 && before[last] == before[i] + size - 1;
                QString key;
                if (unchanged) {
                    key = previous.windows[previous.firstWindow[before[i]] + size - 1].key;
                } else {
                    joined.resize(0);
                    for (qsizetype t = i; t <= last; ++t)
                        joined += tokenText(t);
                    key = keys.of(joined);
                }
                m_windows.append({i, size, std::move(key)});
            }
        }
        m_firstWindow.append(m_windows.size());
        for (qsizetype id = 0; id < m_windows.size(); ++id)
            if (isCandidate(m_windows[id]))
                m_byKey.push_back({m_windows[id].key.front().unicode(), m_windows[id].key.size(), id});
        std::sort(m_byKey.begin(), m_byKey.end());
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
    QList<Token> m_tokens;          // maximal runs of letters, numbers and apostrophes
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
    std::optional<FuzzyWindows::Correction> corrected =
        FuzzyWindows(text, keys).correct(written, writtenKey, isKnownWord);
    return corrected ? std::move(corrected->text) : text;
}

QString applyDictionary(const QString& input, const QList<DictionaryEntry>& dictionary,
                        const std::function<bool(const QString&)>& isKnownWord) {
    QString text = input;
    TokenSet tokens(text);
    KeyCache keys;
    // The windows of `text` for correction by sound, made when first needed and again after a change
    // they cannot follow.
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

        const QString writtenKey = phoneticKey(written);
        if (writtenKey.size() < 3)
            continue; // too short a key to tell a near miss from another word
        if (!windows)
            windows.emplace(text, keys);
        if (std::optional<FuzzyWindows::Correction> corrected =
                windows->correct(written, writtenKey, isKnownWord)) {
            text = corrected->text;
            tokens.add(written);
            windows->follow(std::move(*corrected), written, keys);
        }
    }
    return text;
}

} // namespace talvo::TextCleaner
