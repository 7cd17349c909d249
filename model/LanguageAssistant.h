#pragma once

// What a dictation session asks of the on-device language model and of the library search: polishing
// dictated text and answering a spoken question from the user's library. The application hands in
// the implementation over the on-device model; tests hand in their own. Main thread only.

#include "model/AppCategory.h"
#include "model/Records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace talvo {

class LanguageAssistant {
public:
    /// One passage of the library that bears on a question.
    struct Source {
        QString title;
        QString snippet;
        bool operator==(const Source&) const = default;
    };

    virtual ~LanguageAssistant() = default;

    /// The text tidied in the style of `category`; the text unchanged when that cannot be done. Never
    /// fails.
    virtual QCoro::Task<QString> polish(QString text, AppCategory category) = 0;
    /// The passages of the library that bear on `question`, best first, at most `limit`. Never fails.
    virtual QList<Source> searchLibrary(const QString& question, const QList<Recording>& recordings,
                                        const QList<Dictation>& dictations, int limit) = 0;
    /// An answer composed from the numbered sources, citing them as [n]. Throws when the model fails.
    virtual QCoro::Task<QString> answer(QString question, QList<Source> sources) = 0;
    /// An answer picked from the sources' own sentences, citing them as [n]. Never fails.
    virtual QString extractiveAnswer(const QString& question, const QList<Source>& sources) = 0;
};

} // namespace talvo
