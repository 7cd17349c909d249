// The user's vocabulary in the text cleaner: snippets spoken as the whole utterance or inline, and
// dictionary entries that replace what the recogniser heard by what the user wants written.

#include "CleanerRegex.h"
#include "TextCleanerPasses.h"

#include <algorithm>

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

// Building and running a pattern costs far more than a plain search. A caseless match is a match of the
// case-folded texts, so a text whose folded form lacks a folded word cannot match, and the pattern is
// skipped. The folded form is kept up to date as the text changes.
class FoldedText {
public:
    explicit FoldedText(const QString& text) : m_folded(text.toCaseFolded()) {}
    void update(const QString& text) { m_folded = text.toCaseFolded(); }
    bool mayContain(const QString& word) const { return m_folded.contains(word.toCaseFolded()); }
    bool mayContainAll(const QStringList& words) const {
        return std::all_of(words.begin(), words.end(), [this](const QString& w) { return mayContain(w); });
    }

private:
    QString m_folded;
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
    FoldedText folded(text);
    for (const Snippet& snippet : snippets) {
        if (!usable(snippet))
            continue;
        const QStringList words = normalizedWords(snippet.trigger).split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || !folded.mayContainAll(words))
            continue;
        QStringList escaped;
        for (const QString& word : words)
            escaped.append(escapePattern(word));
        const QRegularExpression re =
            makePattern(u"(?i)"_qs + wordStart + escaped.join(u"[\\s,.-]+"_qs) + wordEnd + u"[.]?"_qs);
        if (!re.isValid())
            continue;
        for (QRegularExpressionMatch m = re.match(text); m.hasMatch(); m = re.match(text)) {
            text.replace(m.capturedStart(), m.capturedLength(), snippetPlaceholder(placeholders.size()));
            placeholders.append(snippet.text);
        }
        folded.update(text);
    }
    return text;
}

QString applyDictionary(const QString& input, const QList<DictionaryEntry>& dictionary,
                        const std::function<bool(const QString&)>& isKnownWord) {
    Q_UNUSED(isKnownWord) // for the correction of near misses by sound, which is not written yet
    QString text = input;
    FoldedText folded(text);
    const auto replaceWhole = [&](const QString& phrase, const QString& written) {
        if (!folded.mayContain(phrase))
            return;
        const QRegularExpression re = makePattern(u"(?i)"_qs + wordStart + escapePattern(phrase) + wordEnd);
        const QString replaced = replaceAllLiteral(text, re, written);
        if (replaced != text) {
            text = replaced;
            folded.update(text);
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
