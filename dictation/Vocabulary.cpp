// The user's vocabulary in the text cleaner: snippets spoken as the whole utterance or inline, and
// dictionary entries that replace what the recogniser heard by what the user wants written.

#include "CleanerRegex.h"
#include "TextCleanerPasses.h"

#include <QSet>

namespace talvo::TextCleaner {

namespace {

// A match must not start or end inside a word, nor inside a snippet placeholder, whose index digits
// would otherwise count as a word of their own and be replaced, losing the snippet.
const QString wordStart = u"(?<![\\p{L}\\p{N}\\x{E000}])"_qs;
const QString wordEnd = u"(?![\\p{L}\\p{N}\\x{E001}])"_qs;

bool isAlphanumeric(char32_t cp) {
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool usable(const Snippet& snippet) {
    return !snippet.trigger.trimmed().isEmpty() && !snippet.text.isEmpty();
}

bool isLetterOrNumber(char32_t cp) {
    const QChar::Category c = QChar::category(cp);
    return (c >= QChar::Number_DecimalDigit && c <= QChar::Number_Other) ||
           (c >= QChar::Letter_Uppercase && c <= QChar::Letter_Other);
}

// The case-folded runs of letters and numbers of `text`, passed one by one to `visit`.
template <typename Visit> void forEachFoldedToken(QStringView text, Visit&& visit) {
    const QString folded = text.toString().toCaseFolded();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size();) {
        char32_t cp = 0;
        qsizetype len = 1;
        if (i < folded.size()) {
            cp = folded[i].unicode();
            if (folded[i].isHighSurrogate() && i + 1 < folded.size() && folded[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(folded[i], folded[i + 1]);
                len = 2;
            }
        }
        const bool inToken = i < folded.size() && isLetterOrNumber(cp);
        if (inToken && start < 0)
            start = i;
        if (!inToken && start >= 0) {
            visit(QStringView(folded).mid(start, i - start));
            start = -1;
        }
        i += len;
    }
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

} // namespace

QString normalizedWords(QStringView text) {
    const QString lower = text.toString().toLower();
    QString out;
    out.reserve(lower.size());
    bool pendingSpace = false;
    for (qsizetype i = 0; i < lower.size();) {
        char32_t cp = lower[i].unicode();
        qsizetype len = 1;
        if (lower[i].isHighSurrogate() && i + 1 < lower.size() && lower[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(lower[i], lower[i + 1]);
            len = 2;
        }
        if (isAlphanumeric(cp)) {
            if (pendingSpace && !out.isEmpty())
                out += u' ';
            pendingSpace = false;
            out += QStringView(lower).mid(i, len);
        } else {
            pendingSpace = true;
        }
        i += len;
    }
    return out;
}

std::optional<QString> matchWholeSnippet(const QString& text, const QList<Snippet>& snippets) {
    const QString utterance = normalizedWords(text);
    if (utterance.isEmpty())
        return std::nullopt;
    for (const Snippet& snippet : snippets) {
        if (!usable(snippet))
            continue;
        // Triggers that only sound like the utterance are not matched yet: the words must be equal.
        if (normalizedWords(snippet.trigger) == utterance)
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
        QStringList escaped;
        for (const QString& word : words)
            escaped.append(escapePattern(word));
        const QRegularExpression re =
            cachedPattern(u"(?i)"_qs + wordStart + escaped.join(u"[\\s,.-]+"_qs) + wordEnd + u"[.]?"_qs);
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

QString applyDictionary(const QString& input, const QList<DictionaryEntry>& dictionary,
                        const std::function<bool(const QString&)>& isKnownWord) {
    Q_UNUSED(isKnownWord) // for the correction of near misses by sound, which is not written yet
    QString text = input;
    TokenSet tokens(text);
    const auto replaceWhole = [&](const QString& phrase, const QString& written) {
        if (!tokens.mayContain(phrase))
            return;
        const QRegularExpression re = cachedPattern(u"(?i)"_qs + wordStart + escapePattern(phrase) + wordEnd);
        const QString replaced = replaceAllLiteral(text, re, written);
        if (replaced != text) {
            text = replaced;
            tokens.add(written);
        }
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
    }
    return text;
}

} // namespace talvo::TextCleaner
