#pragma once

// Keyword retrieval for Ask: scores every ready recording and every dictation against the question's
// terms and returns the best passages. No index and no model: a fixed, hand-set score.

#include "model/Records.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace talvo {

/// One retrieved library passage.
struct AskSource {
    QUuid id;        ///< new for every result; not the recording's id
    QString title;   ///< the recording's title, or "Dictation in " + the application
    QString snippet; ///< the passage shown and handed to the answer step
    QDateTime date;
    QString icon;                     ///< symbol name: "person.2", "mic", "doc.text" or "waveform"
    std::optional<QUuid> recordingID; ///< absent for a dictation
    int score = 0;                    ///< 2 or more for every returned source
};

/// The words that never become query terms. Built once, safe to read from any thread.
const QSet<QString>& questionStopWords();

/// The question's query terms in order of first appearance, without repeats: lower-cased runs of
/// letters, marks and digits of at least 2 characters that are not stop words.
QStringList queryTerms(const QString& question);

/// A recording's text as the answer reads it: Recording::fullText(), but with its highlights and tasks
/// each on a line of its own, so that two of them never run together into one sentence.
QString passageText(const Recording& recording);

/// The passage of `fullText` around the first match: up to 2 × `radius` characters, starting `radius`
/// characters before the match, with "…" where it cuts the text. `firstMatch` is a code-unit index into
/// `lowerText` (the folded copy of the text); without a match, the first 2 × `radius` characters. A text
/// of at most 2 × `radius` characters is returned whole.
QString snippetWindow(const QString& fullText, const QString& lowerText, std::optional<qsizetype> firstMatch,
                      int radius);

/// The library passages that bear on `question`, best first, at most `limit`. `recordings` and
/// `dictations` are the library's lists as they stand (every status; only ready recordings count).
/// `now` decides which recordings are recent. Pure and synchronous; never fails.
QList<AskSource> searchLibrary(const QString& question, const QList<Recording>& recordings,
                               const QList<Dictation>& dictations, int limit,
                               const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace talvo
