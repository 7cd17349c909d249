#pragma once

// The Ask page: the question field's text, the conversation, and the steps of a question. A question is
// accepted at once (the field empties, `busy` is set), the library is searched on a worker over copies
// of its two lists, and the answer is made back on the main thread, by the language model or, when it
// cannot, from the closest sentences. One question at a time. The conversation lives as long as the page
// shows: showing the page anew starts an empty one, and a question still pending then is dropped.
// Main thread only.

#include "ui/ask/AskTurns.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class AppState;
class Clock;
class Kit;
class LanguageModel;
class Library;

class AskModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    /// The text of the question field.
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged FINAL)
    /// From the moment a question is accepted until its turn is appended.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    /// Whether Return or the send button would start a question now.
    Q_PROPERTY(bool canAsk READ canAsk NOTIFY canAskChanged FINAL)
    Q_PROPERTY(QStringList suggestions READ suggestions CONSTANT FINAL)
    /// The introduction's line with the library's counts.
    Q_PROPERTY(QString libraryLine READ libraryLine NOTIFY libraryLineChanged FINAL)
    /// Why answers quote sentences instead of the model's words; empty while the model is available.
    Q_PROPERTY(QString availabilityNote READ availabilityNote NOTIFY availabilityNoteChanged FINAL)
    Q_PROPERTY(talvo::AskTurns* turns READ turns CONSTANT FINAL)
    /// One of each character beyond ASCII in the recordings' titles (the first 64 found): the page lays
    /// them out once while idle, so the fonts they fall back to are loaded before an answer's chips
    /// need them.
    Q_PROPERTY(QString titleCharacters READ titleCharacters NOTIFY titleCharactersChanged FINAL)

public:
    struct Services {
        Library* library = nullptr;
        AppState* appState = nullptr;
        LanguageModel* model = nullptr;
        /// Copies with a toast.
        Kit* kit = nullptr;
        /// What is recent to the search, and the zone the sources' dates are shown in.
        const Clock* clock = nullptr;
    };

    /// The most sources a question retrieves.
    static constexpr int sourceLimit = 6;

    /// Every pointer must be set and outlive the model, except the language model's exchanges, which the
    /// pending question keeps to itself.
    explicit AskModel(Services services, QObject* parent = nullptr);
    ~AskModel() override;

    QString question() const { return m_question; }
    void setQuestion(const QString& question);
    bool busy() const { return m_busy; }
    bool canAsk() const;
    QStringList suggestions() const;
    QString libraryLine() const { return m_libraryLine; }
    QString availabilityNote() const { return m_availabilityNote; }
    AskTurns* turns() const { return m_turns; }
    QString titleCharacters() const { return m_titleCharacters; }

    /// Accepts the question in the field: nothing happens when its trimmed text is empty or a question
    /// is pending (the field keeps its text); otherwise the field empties and the answer is on its way.
    Q_INVOKABLE void ask();
    /// A suggestion's click: it fills the field, then asks.
    Q_INVOKABLE void askSuggestion(const QString& text);
    /// The up arrow in the field: when the field is entirely empty and there is a turn, the field gets
    /// the last question and the key is consumed (true); otherwise the key is the field's.
    Q_INVOKABLE bool recallLastQuestion();
    /// A source chip's click: a recording's source selects the recording, a dictation's shows History.
    Q_INVOKABLE void openSource(int turn, int source);
    /// Puts only the turn's answer on the clipboard and shows "Copied".
    Q_INVOKABLE void copyAnswer(int turn);
    /// The page was shown anew: an empty conversation and field, and the model's availability asked again.
    Q_INVOKABLE void pageShown();
    /// Asks the model's availability again (it may change while the page shows).
    void refreshAvailability();

    /// The conversation a pending question belongs to; a question whose conversation is no longer the
    /// page's is dropped.
    quint64 conversation() const { return m_conversation; }
    /// The end of a pending question: its turn is appended when it belongs to the shown conversation.
    void finishQuestion(quint64 conversation, AskTurn turn);

signals:
    void questionChanged();
    void busyChanged();
    void canAskChanged();
    void libraryLineChanged();
    void availabilityNoteChanged();
    void titleCharactersChanged();
    /// A question's turn was appended at `row`: the page scrolls it to the top and focuses the field.
    void turnAppended(int row);

private:
    void setBusy(bool busy);
    void updateCanAsk();
    void refreshLibraryLine();
    void refreshTitleCharacters();

    Services m_services;
    QString m_question;
    bool m_busy = false;
    bool m_canAsk = false;
    QString m_libraryLine;
    QString m_availabilityNote;
    QString m_titleCharacters;
    quint64 m_conversation = 0;
    AskTurns* m_turns;
};

} // namespace talvo
