#pragma once

// The answer to an Ask question when no language model can write one: the sentences of the retrieved
// passages that share the most keywords with the question, each cited by its source number.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace talvo {

/// One numbered passage handed to the answer step; its number is its 1-based position in the list.
struct AnswerSource {
    QString title;
    QString text;
};

/// The lower-case words that never count as keywords. Built once, safe to read from any thread.
const QSet<QString>& keywordStopWords();

/// The keywords of `text`, in text order with repeats: lower-cased runs of letters (and marks) of more
/// than 2 characters that are not stop words. Digits, apostrophes and hyphens separate.
QStringList keywords(const QString& text);

/// The sentences of `text` in order, trimmed, keeping those of 3 words or more; when none is left, the
/// whole text trimmed (possibly empty) as the one element.
QStringList sentences(const QString& text);

/// Up to three different sentences of the sources' texts, best first, each followed by " [n]", joined by spaces
/// (a sentence repeated, in any case or spacing, is quoted once);
/// "I couldn't find that in your library." when no sentence shares a keyword with the question.
/// Titles are not searched. Pure; callable from any thread.
QString extractiveAnswer(const QString& question, const QList<AnswerSource>& sources);

} // namespace talvo
