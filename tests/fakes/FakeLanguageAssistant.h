/*
 * Each call is logged in `calls` before anything else, so a test can check the order in which the
 * assistant was asked. Polishing and answering then wait at their own gates, while the search and
 * the extractive answer return at once.
 */
#pragma once

// A language assistant whose polish, search results and answers the test scripts, each held at a gate
// when the test wants to stand inside it.

#include "model/LanguageAssistant.h"
#include "fakes/Gate.h"
#include "fakes/ScriptedLiveTranscriber.h"

#include <QStringList>

namespace talvo {

class FakeLanguageAssistant : public LanguageAssistant {
public:
    QList<Source> sources;
    QString answerText;
    bool answerFails = false;
    QString extractiveText = QStringLiteral("Picked sentence. [1]");
    Gate polishGate;
    Gate answerGate;

    QStringList calls;
    QList<AppCategory> polishCategories;
    QString searchedQuestion;
    int searchedLimit = 0;

    QCoro::Task<QString> polish(QString text, AppCategory category) override {
        calls << "polish";
        polishCategories << category;
        co_await polishGate;
        co_return "Polished: " + text;
    }
    // Returns the scripted sources as they are: the recordings and dictations are ignored, and the
    // limit is kept but not applied.
    QList<Source> searchLibrary(const QString& question, const QList<Recording>&, const QList<Dictation>&,
                                int limit) override {
        calls << "search";
        searchedQuestion = question;
        searchedLimit = limit;
        return sources;
    }
    QCoro::Task<QString> answer(QString, QList<Source>) override {
        calls << "answer";
        co_await answerGate;
        // Read after the gate, so a test can still choose failure or change the text while the
        // answer is held.
        if (answerFails)
            throw ScriptedEngineError("The model stopped.");
        co_return answerText;
    }
    QString extractiveAnswer(const QString&, const QList<Source>&) override {
        calls << "extractive";
        return extractiveText;
    }
};

} // namespace talvo
