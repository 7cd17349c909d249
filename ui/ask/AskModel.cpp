/*
 * Carries a question from the field to a finished turn. ask() empties the field, sets busy and
 * starts answerQuestion, which searches copies of the library's lists, builds the turn and hands
 * it to finishQuestion. The conversation number ties the two ends together: pageShown raises it,
 * so a turn made for an earlier number is discarded. The refresh methods rebuild their text whole
 * and emit only when it differs from what is held.
 */
#include "ui/ask/AskModel.h"

#include "intelligence/ExtractiveAnswer.h"
#include "intelligence/OnDeviceAI.h"
#include "model/AppState.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/PoolWork.h"
#include "ui/kit/Kit.h"

#include <QPointer>
#include <QSet>

namespace talvo {

namespace {

const QString emptyLibraryAnswer = QStringLiteral(
    "Your library is empty. Record a meeting or a note, or dictate something, and ask again.");
// Used when the library has something in it but the search returned no source.
const QString nothingFoundAnswer =
    QStringLiteral("I couldn't find anything about that. Try other words, like a name or a topic.");

// The text promises sentences, so a turn that carries this note must also get an extractive
// answer. With the reason "timeout" it reads: The local language model couldn't answer (timeout).
// Here are the closest sentences.
QString couldNotAnswer(const QString& reason) {
    return QStringLiteral("The local language model couldn't answer (") + reason +
           QStringLiteral("). Here are the closest sentences.");
}

// libraryEmpty matters only when sources is empty: it then picks which of the two fixed answers is
// given.
struct Findings {
    QList<AskSource> sources;
    bool libraryEmpty = false;
};

// Not a coroutine: the copies are moved into the worker's function before any coroutine frame exists.
// Copies of the library's lists share its data until the library changes, so taking them costs nothing
// and the library may change while the worker reads.
QCoro::Task<Findings> searchOnWorker(const QString& question, QList<Recording> recordings,
                                     QList<Dictation> dictations, const QDateTime& now) {
    // The question and the time arrive as references but are captured by value, so the worker
    // never reads the caller's variables.
    return onPool<Findings>([question, recordings = std::move(recordings), dictations = std::move(dictations),
                             now] {
        return Findings{searchLibrary(question, recordings, dictations, AskModel::sourceLimit, now),
                        recordings.isEmpty() && dictations.isEmpty()};
    });
}

// One question from acceptance to its turn. It owns what it needs (the question, the copies of the
// lists, the model, which outlives every page) and reaches the page's model only through the guard,
// after each wait: a page that went, or showed anew, gets nothing.
QCoro::Task<> answerQuestion(QPointer<AskModel> page, quint64 conversation, QString question,
                             QList<Recording> recordings, QList<Dictation> dictations, QDateTime now,
                             LanguageModel* model) {
    // The lists are moved on, so they must not be read after this line; whether they were empty
    // comes back in Findings instead.
    const Findings found = co_await searchOnWorker(question, std::move(recordings), std::move(dictations), now);
    AskTurn turn{QUuid::createUuid(), question, found.sources, {}, std::nullopt};
    if (found.sources.isEmpty()) {
        turn.answer = found.libraryEmpty ? emptyLibraryAnswer : nothingFoundAnswer;
    } else {
        // A dropped question asks the model nothing.
        if (!page || page->conversation() != conversation)
            co_return;
        QList<AnswerSource> pairs;
        pairs.reserve(found.sources.size());
        // The pairs keep the order of the sources, so that a citation such as [2] in the answer
        // means the second source of the turn.
        for (const AskSource& s : found.sources)
            pairs.append(AnswerSource{s.title, s.snippet});
        try {
            turn.answer = co_await OnDeviceAI::answer(question, pairs, *model);
        } catch (const std::exception& e) {
            turn.note = couldNotAnswer(describe(e));
        } catch (...) {
            turn.note = couldNotAnswer(QStringLiteral("an unknown error"));
        }
        // Both handlers only set the note, and the note then marks the failure here. Whatever an
        // interrupted model call did, the answer is made from the same pairs the model was given.
        if (turn.note)
            turn.answer = extractiveAnswer(question, pairs);
    }
    // The page may have gone during either wait. The conversation needs no check here, as
    // finishQuestion makes it.
    if (page)
        page->finishQuestion(conversation, std::move(turn));
}

} // namespace

// The turns are a child of this object and go with it. Their zone function holds the clock's
// pointer rather than this model, and asks for the zone at each call. The three refreshes at the
// end give the texts their first values, since the library's signals only tell of later changes.
AskModel::AskModel(Services services, QObject* parent)
    : QObject(parent), m_services(services),
      m_turns(new AskTurns([clock = services.clock] { return clock->timeZone(); }, this)) {
    connect(m_services.library, &Library::recordingsChanged, this, &AskModel::refreshLibraryLine);
    connect(m_services.library, &Library::dictationsChanged, this, &AskModel::refreshLibraryLine);
    connect(m_services.library, &Library::recordingsChanged, this, &AskModel::refreshTitleCharacters);
    refreshLibraryLine();
    refreshTitleCharacters();
    refreshAvailability();
}

AskModel::~AskModel() = default;

// The early return keeps a field bound both ways from echoing the same text back and forth. The
// text is stored as typed, spaces included; only canAsk() and ask() trim it.
void AskModel::setQuestion(const QString& question) {
    if (question == m_question)
        return;
    m_question = question;
    emit questionChanged();
    updateCanAsk();
}

void AskModel::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
    updateCanAsk();
}

// m_canAsk is only the value last announced, while readers get canAsk() computed afresh. Both
// inputs, the question and busy, must call this after they change, or the button would keep an old
// state.
void AskModel::updateCanAsk() {
    const bool can = canAsk();
    if (can == m_canAsk)
        return;
    m_canAsk = can;
    emit canAskChanged();
}

bool AskModel::canAsk() const { return !m_busy && !m_question.trimmed().isEmpty(); }

QStringList AskModel::suggestions() const {
    return {QStringLiteral("What did we decide?"), QStringLiteral("What are my open tasks?"),
            QStringLiteral("Summarize this week's meetings"), QStringLiteral("What did I say about pricing?")};
}

void AskModel::ask() {
    const QString trimmed = m_question.trimmed();
    if (trimmed.isEmpty() || m_busy)
        return;
    // The trimmed copy was taken above because this empties the field. It also turns canAsk false,
    // so setting busy next doesn't announce it a second time.
    setQuestion(QString());
    setBusy(true);
    // The task isn't kept: the coroutine runs on by itself and reports through finishQuestion. The
    // conversation number is passed by value, as it stands at this moment.
    answerQuestion(QPointer<AskModel>(this), m_conversation, trimmed, m_services.library->recordings(),
                   m_services.library->dictations(), m_services.clock->now(), m_services.model);
}

// While a question is pending, ask() returns early and the suggestion stays in the field, unsent.
void AskModel::askSuggestion(const QString& text) {
    setQuestion(text);
    ask();
}

void AskModel::finishQuestion(quint64 conversation, AskTurn turn) {
    // A dropped question must leave busy alone, since by now it may belong to a newer question of
    // the new conversation.
    if (conversation != m_conversation)
        return;
    // The turn goes in before busy is cleared, so whoever reacts to busyChanged already finds it
    // in the list. The signal comes last, with the index of the new row: 2 when there are now
    // three turns.
    m_turns->append(std::move(turn));
    setBusy(false);
    emit turnAppended(m_turns->rowCount() - 1);
}

bool AskModel::recallLastQuestion() {
    // The text is not trimmed here, so a single space in the field already leaves the key to the
    // field.
    if (!m_question.isEmpty() || m_turns->turns().isEmpty())
        return false;
    setQuestion(m_turns->turns().constLast().question);
    return true;
}

// Both indexes come from QML and are checked in order: the turn must be valid before its sources
// are looked at.
void AskModel::openSource(int turn, int source) {
    const QList<AskTurn>& turns = m_turns->turns();
    if (turn < 0 || turn >= turns.size() || source < 0 || source >= turns.at(turn).sources.size())
        return;
    const AskSource& s = turns.at(turn).sources.at(source);
    if (s.recordingID)
        m_services.appState->selectRecording(*s.recordingID);
    else
        m_services.appState->setSidebar(SidebarItem::history);
}

void AskModel::copyAnswer(int turn) {
    if (turn < 0 || turn >= m_turns->turns().size())
        return;
    m_services.kit->copy(m_turns->turns().at(turn).answer, QStringLiteral("Copied"));
}

void AskModel::pageShown() {
    // Raised before anything is cleared, so that the pending question's number no longer matches.
    ++m_conversation;
    m_turns->clear();
    setQuestion(QString());
    // The dropped question will never clear busy itself; without this the new conversation could
    // not ask anything.
    setBusy(false);
    refreshAvailability();
}

void AskModel::refreshAvailability() {
    const std::optional<QString> reason = OnDeviceAI::availabilityReason(*m_services.model);
    const QString note =
        reason ? *reason + QStringLiteral(" Answers will quote the best-matching sentences.") : QString();
    if (note == m_availabilityNote)
        return;
    m_availabilityNote = note;
    emit availabilityNoteChanged();
}

void AskModel::refreshLibraryLine() {
    const QString line = QStringLiteral("Your whole library: ") +
                         QString::number(m_services.library->recordings().size()) +
                         QStringLiteral(" recordings and ") +
                         QString::number(m_services.library->dictations().size()) +
                         QStringLiteral(" dictations, searched on this computer.");
    if (line == m_libraryLine)
        return;
    m_libraryLine = line;
    emit libraryLineChanged();
}

void AskModel::refreshTitleCharacters() {
    constexpr qsizetype most = 64;
    QSet<char32_t> seen;
    QString characters;
    // Characters are added in the order they are first met, so the same titles in the same order
    // give the same string and no signal. The limit counts whole characters, not UTF-16 units, so
    // 64 emoji make a string of length 128.
    for (const Recording& r : m_services.library->recordings()) {
        // Called on every change to a recording: the titles are walked in place, without a copy each.
        const QString& title = r.title;
        for (qsizetype i = 0; i < title.size(); ++i) {
            const QChar unit = title[i];
            if (unit.unicode() < 0x80)
                continue;
            char32_t c = unit.unicode();
            // A character beyond the 16-bit range is two units: the rocket emoji is D83D followed
            // by DE80 and becomes 1F680. The ++i steps over the second half, which would otherwise
            // be taken as a character of its own. The bound check comes first because a title may
            // end in a lone high surrogate.
            if (unit.isHighSurrogate() && i + 1 < title.size() && title[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(unit, title[++i]);
            if (seen.contains(c))
                continue;
            seen.insert(c);
            characters.append(QString::fromUcs4(&c, 1));
            if (seen.size() == most)
                break;
        }
        // The inner break leaves only the current title; this one ends the walk over the
        // recordings.
        if (seen.size() == most)
            break;
    }
    if (characters == m_titleCharacters)
        return;
    m_titleCharacters = characters;
    emit titleCharactersChanged();
}

} // namespace talvo
