/*
 * Answers by quotation: each source is split into sentences, each sentence is scored by the share
 * of the question's distinct keywords it holds, and the top ones are joined with their citations.
 * The question and the sentences both pass through keywords(), so folding and filtering agree on
 * both sides. Words are then compared whole, so "budgets" does not match "budget".
 */
#include "intelligence/ExtractiveAnswer.h"

#include "model/Records.h"
#include "model/TextUnits.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace talvo {

const QSet<QString>& keywordStopWords() {
    // A function-local static is initialised once, thread-safely.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"the",   "a",    "an",    "and",  "or",   "but", "so",   "to",   "of",   "in",  "on",
              "for",   "at",   "by",    "with", "from", "is",  "are",  "was",  "were", "be",  "been",
              "it",    "this", "that",  "i",    "you",  "we",  "they", "he",   "she",  "my",  "our",
              "your",  "me",   "us",    "them", "do",   "did", "does", "have", "has",  "had", "will",
              "would", "can",  "could", "just", "like", "um",  "uh",   "yeah", "okay", "ok",  "really",
              "very",  "then", "there", "what", "if",   "not"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

QStringList keywords(const QString& text) {
    const QSet<QString>& stop = keywordStopWords();
    QStringList out;
    for (const QString& piece : text::splitWhereNot(text::foldForSearch(text), text::isLetter)) {
        // The code-unit test is a cheap first filter; the grapheme count then rejects a short word
        // that combining marks make look longer, such as two letters plus one accent mark.
        if (piece.size() > 2 && text::graphemeCount(piece) > 2 && !stop.contains(piece))
            out.append(piece);
    }
    return out;
}

QStringList sentences(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QString sentence = text.sliced(start, end - start).trimmed();
        // Moved on before the length test, so a skipped sentence does not run into the next one.
        start = end;
        if (wordCount(sentence) >= 3)
            out.append(sentence);
    }
    // Guarantees at least one element, so a short text such as "Call back" can still be quoted.
    if (out.isEmpty())
        out.append(text.trimmed());
    return out;
}

QString extractiveAnswer(const QString& question, const QList<AnswerSource>& sources) {
    const QStringList questionKeywords = keywords(question);
    const QSet<QString> terms(questionKeywords.begin(), questionKeywords.end());
    const double termCount = terms.isEmpty() ? 1.0 : double(terms.size());

    struct Candidate {
        double score;
        QString sentence;
        qsizetype source;
    };
    QList<Candidate> candidates;
    if (!terms.isEmpty()) {
        for (qsizetype i = 0; i < sources.size(); ++i) {
            for (const QString& sentence : sentences(sources[i].text)) {
                const QStringList words = keywords(sentence);
                // A set, so a word repeated within a sentence counts once and the score never
                // exceeds 1. Two of three question keywords give about 0.67.
                const QSet<QString> distinct(words.begin(), words.end());
                qsizetype overlap = 0;
                for (const QString& w : distinct)
                    overlap += terms.contains(w) ? 1 : 0;
                if (overlap > 0)
                    candidates.append({double(overlap) / termCount, sentence, i + 1});
            }
        }
    }
    // Stability matters here: equal scores stay in source order, then text order, which makes the
    // earliest source the one cited.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (candidates.isEmpty())
        return QStringLiteral("I couldn't find that in your library.");

    // A recording's text holds its summary, whose sentences are often the transcript's own: a sentence
    // is quoted once, cited by the best (then earliest) source that has it.
    QStringList parts;
    QSet<QString> quoted;
    for (const Candidate& c : std::as_const(candidates)) {
        // Counts quoted sentences rather than candidates, so a skipped duplicate does not use up
        // one of the three places.
        if (parts.size() == 3)
            break;
        // Used for comparison alone: "We  agreed." and "we agreed." share a key, while the answer
        // quotes the sentence as written.
        const QString key = text::foldForSearch(c.sentence).simplified();
        if (quoted.contains(key))
            continue;
        quoted.insert(key);
        parts.append(c.sentence + QStringLiteral(" [") + QString::number(c.source) + QLatin1Char(']'));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace talvo
