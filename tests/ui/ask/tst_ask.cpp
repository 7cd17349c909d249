// The Ask page's model over a library on a temporary folder and a stub language model (answering,
// failing, unavailable, held at a gate), and once over the local model talking to the tests' chat
// server on 127.0.0.1.

#include "fakes/ChatModelRig.h"
#include "fakes/FakePasteboard.h"
#include "fakes/ManualClock.h"
#include "fakes/ManualMonotonicClock.h"
#include "fakes/StubLanguageModel.h"
#include "intelligence/ExtractiveAnswer.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "ui/ask/AskModel.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Toast.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QSignalSpy>

#include <algorithm>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvo;
using Availability = LanguageModel::Availability;

namespace {

// Compared character by character with the page's answer, so a change of wording there has to be
// made here as well.
const QString emptyLibrary =
    u"Your library is empty. Record a meeting or a note, or dictate something, and ask again."_qs;
const QString nothingFound = u"I couldn't find anything about that. Try other words, like a name or a topic."_qs;

// The fixed present of the tests. Expected dates are counted back from it: two days give Mar 10,
// five give Mar 7.
const QDateTime now(QDate(2026, 3, 12), QTime(12, 0), QTimeZone::utc());

/// A library, navigation state, the clipboard and toast, a stub model and the page's model.
struct Rig {
    // Members are built in the order they are declared, not in the order written here, so the
    // folder and the clock exist before the library that uses them. A model passed in takes the
    // place of the stub and has to outlive the rig, because the page's model holds a plain pointer
    // to it.
    explicit Rig(LanguageModel* languageModel = nullptr)
        : library(dir.path() + u"/Talvo"_qs, [](const QString&) { return true; }, [] {}, clock),
          ask(std::make_unique<AskModel>(AskModel::Services{&library, &appState,
                                                            languageModel ? languageModel : &model, &kit, &clock})) {}

    /// A dictation typed into `app`, `daysAgo` days before now.
    QUuid dictate(const QString& text, const QString& app = u"Firefox"_qs, int daysAgo = 1) {
        // Unless a test says otherwise, a dictation is one day old and a recording two, so the
        // dictation is the newer of the two.
        Dictation d;
        d.id = QUuid::createUuid();
        d.date = now.addDays(-daysAgo);
        d.text = d.rawText = text;
        d.appName = app;
        library.addDictation(d);
        return d.id;
    }
    /// A recording whose transcript is `text`.
    QUuid record(RecordingKind kind, const QString& title, const QString& text,
                 Recording::Status status = Recording::Status::ready, int daysAgo = 2) {
        Recording r;
        r.id = QUuid::createUuid();
        r.kind = kind;
        r.title = title;
        r.date = now.addDays(-daysAgo);
        r.status = status;
        // The transcript is a single segment, so the whole text is found, or not, as one piece.
        r.segments = {TranscriptSegment{QUuid::createUuid(), 0, 5, std::nullopt, text}};
        library.upsertRecording(r);
        return r.id;
    }

    /// Asks `question` and waits for its turn.
    AskTurn askAndWait(const QString& question) {
        // The turn is recognised by the count going up by one, so the model must be idle and the
        // question not blank. Otherwise ask() does nothing and the wait runs out after five
        // seconds. Waiting runs the event loop, which lets the answer arrive.
        const qsizetype before = ask->turns()->turns().size();
        ask->setQuestion(question);
        ask->ask();
        if (!QTest::qWaitFor([&] { return ask->turns()->turns().size() == before + 1; }, 5000)) {
            // qFail marks the test as failed but doesn't leave this function, and QFAIL can't be
            // used because it returns without a value. The caller carries on with an empty turn.
            QTest::qFail("the question got no turn", __FILE__, __LINE__);
            return {};
        }
        return ask->turns()->turns().constLast();
    }

    QString clipboard() const {
        // An empty pasteboard has no first item to read, so it is reported as an empty string.
        return pasteboard.content.isEmpty()
                   ? QString()
                   : QString::fromUtf8(pasteboard.content[0].value(QStringLiteral("text/plain")));
    }

    // Declared first and so destroyed last: the folder is still there while the library above it
    // is taken down.
    QTemporaryDir dir;
    ManualClock clock{now};
    ManualMonotonicClock timers;
    Library library;
    AppState appState{library};
    Toast toast{timers};
    FakePasteboard pasteboard;
    AppIcons icons{{dir.path() + u"/applications"_qs}};
    Kit kit{toast, pasteboard, icons};
    StubLanguageModel model;
    // Last in the list, so it goes before the services it points to. The pointer also lets a test
    // destroy the page's model early, with a question still pending, while the rest of the rig
    // lives on.
    std::unique_ptr<AskModel> ask;
};

/// Holds every thread of the global pool until it goes, so work sent there waits: the way a test stands
/// inside the search.
class PoolHold {
public:
    // Starts one blocking task per pool thread and returns when all of them are running, so work
    // queued from then on can't begin. If other work still occupies a thread, this waits for it.
    // Two holds at once would block forever, since the tasks of the second could never start.
    PoolHold() {
        QThreadPool& pool = *QThreadPool::globalInstance();
        m_threads = pool.maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool.start([this] {
                m_started.release();
                m_release.acquire();
            });
        m_started.acquire(m_threads);
    }
    // Lets the tasks go and then waits for the pool to empty. The wait is needed because the tasks
    // use this object's semaphores. It also means that work queued during the hold has finished
    // when the scope ends.
    ~PoolHold() {
        m_release.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_threads = 0;
    QSemaphore m_started;
    QSemaphore m_release;
};

// Keeps the order of the sources, because an answer cites a source by its position: the first is
// [1].
QList<AnswerSource> pairsOf(const AskTurn& turn) {
    QList<AnswerSource> pairs;
    for (const AskSource& s : turn.sources)
        pairs << AnswerSource{s.title, s.snippet};
    return pairs;
}

} // namespace

// A test builds its own Rig, so no library, clipboard or conversation passes from one to the next.
// What they do share is the process: the default locale and the global thread pool.
class TestAsk : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test. The chips show month names, so without a fixed
    // locale "Mar 10" would depend on the computer running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // What one question gives, by library and model. Dictations are "app|text"; recordings
    // "status|title|transcript".
    void answers_data() {
        QTest::addColumn<QStringList>("dictations");
        QTest::addColumn<QStringList>("recordings");
        QTest::addColumn<Availability>("availability");
        QTest::addColumn<QString>("failure"); // empty: the model answers "The launch is Friday [1]."
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("exchanges");

        const QStringList launch{u"Mail|We agreed to move the launch to Friday after the review."_qs};
        QTest::newRow("empty library") << QStringList() << QStringList() << Availability::available << QString()
                                       << u"What did we decide?"_qs << emptyLibrary << QString() << 0 << 0;
        // The last column tells who answered. With nothing found the count stays 0: the model
        // isn't asked, although it is available.
        QTest::newRow("nothing found") << launch << QStringList() << Availability::available << QString()
                                       << u"zebra pricing"_qs << nothingFound << QString() << 0 << 0;
        // A recording of any status makes the library not empty, though only ready ones are searched.
        QTest::newRow("only a failed recording")
            << QStringList() << QStringList{u"failed|Launch review|The launch moves to Friday."_qs}
            << Availability::available << QString() << u"launch"_qs << nothingFound << QString() << 0 << 0;
        QTest::newRow("the model answers")
            << launch << QStringList() << Availability::available << QString() << u"When is the launch?"_qs
            << u"The launch is Friday [1]."_qs << QString() << 1 << 1;
        // Compare with the next row. Both quote the closest sentence, but an unavailable model is
        // not contacted and leaves no note here, while a failing one counts as one exchange and
        // its reason goes into the note.
        QTest::newRow("the model is unavailable")
            << launch << QStringList() << Availability::notEnabled << QString() << u"When is the launch?"_qs
            << u"We agreed to move the launch to Friday after the review. [1]"_qs << QString() << 1 << 0;
        QTest::newRow("the model fails")
            << launch << QStringList() << Availability::available << u"the server fell over"_qs
            << u"When is the launch?"_qs << u"We agreed to move the launch to Friday after the review. [1]"_qs
            << u"The local language model couldn't answer (the server fell over). Here are the closest sentences."_qs
            << 1 << 1;
    }
    void answers() {
        QFETCH(QStringList, dictations);
        QFETCH(QStringList, recordings);
        QFETCH(Availability, availability);
        QFETCH(QString, failure);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(QString, note);
        QFETCH(int, sources);
        QFETCH(int, exchanges);

        Rig rig;
        // The section from field 1 on runs to the end of the string, so a dictated text could
        // contain the separator itself. The app name before it could not.
        for (const QString& d : dictations)
            rig.dictate(d.section(u'|', 1), d.section(u'|', 0, 0));
        // The status is dereferenced without a check, so a row has to spell one that
        // recordingStatusFromRaw knows.
        for (const QString& r : recordings)
            rig.record(RecordingKind::meeting, r.section(u'|', 1, 1), r.section(u'|', 2),
                       *recordingStatusFromRaw(r.section(u'|', 0, 0)));
        rig.model.state = availability;
        rig.model.reply = u"The launch is Friday [1]."_qs;
        if (!failure.isEmpty())
            rig.model.failure = failure;

        QSignalSpy appended(rig.ask.get(), &AskModel::turnAppended);
        // Padded on both sides; the turn is later compared with the bare question, which proves
        // the trimming.
        rig.ask->setQuestion(u"  "_qs + question + u"\n"_qs);
        {
            // Keeps the search from starting, so the state right after ask() can be examined
            // without a race. If a check in this block fails and returns, the destructor still
            // frees the pool for the tests that follow.
            const PoolHold searching;
            rig.ask->ask();
            // Accepted at once: the field empties and the page is busy before the search has run.
            QCOMPARE(rig.ask->question(), QString());
            QVERIFY(rig.ask->busy());
            QVERIFY(!rig.ask->canAsk());
            // Runs the event loop for a moment, so that a turn appended too early would have the
            // chance to show up.
            QTest::qWait(10);
            QCOMPARE(appended.size(), 0);
        }
        QTRY_COMPARE(appended.size(), 1);
        // The signal carries the position of the new turn, 0 in a fresh conversation.
        QCOMPARE(appended[0][0].toInt(), 0);
        QVERIFY(!rig.ask->busy());

        const AskTurn& turn = rig.ask->turns()->turns().constLast();
        QCOMPARE(turn.question, question);
        QCOMPARE(turn.answer, answer);
        QCOMPARE(turn.note.value_or(QString()), note);
        QCOMPARE(turn.sources.size(), sources);
        QCOMPARE(rig.model.exchanges, exchanges);
        QVERIFY(!turn.id.isNull());
    }

    // A model failure's sentences cite the numbers the chips show, for several sources.
    void failureCitesTheChipsNumbers() {
        Rig rig;
        // The three texts all speak of the offsite budget, so all three become sources and a wrong
        // number has somewhere to go. With one source, [1] would be right by chance.
        rig.dictate(u"The budget for the offsite is twelve thousand euros in total."_qs, u"Mail"_qs);
        rig.dictate(u"We still need a budget owner for the offsite catering."_qs, u"Slack"_qs);
        rig.record(RecordingKind::meeting, u"Offsite budget"_qs, u"The offsite budget was approved by finance."_qs);
        rig.model.failure = u"timeout"_qs;

        const AskTurn turn = rig.askAndWait(u"What is the offsite budget?"_qs);
        QCOMPARE(turn.sources.size(), 3);
        // Rebuilds the fallback from the sources as the turn lists them. If the page handed them
        // over in another order, the numbers in the two answers would differ.
        QCOMPARE(turn.answer, extractiveAnswer(u"What is the offsite budget?"_qs, pairsOf(turn)));
        const QRegularExpression cite(u"\\[(\\d+)\\]"_qs);
        QSet<int> cited;
        for (auto it = cite.globalMatch(turn.answer); it.hasNext();)
            cited << it.next().captured(1).toInt();
        QCOMPARE(cited, (QSet<int>{1, 2, 3}));
        // The same numbers the chips show.
        const QVariantList chips = rig.ask->turns()->data(rig.ask->turns()->index(0), AskTurns::SourcesRole).toList();
        for (int i = 0; i < chips.size(); ++i)
            QCOMPARE(chips[i].toMap().value(u"number"_qs).toInt(), i + 1);
    }

    void blankQuestionDoesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << u"   "_qs;
        QTest::newRow("newlines and tabs") << u" \n\t\n "_qs;
    }
    void blankQuestionDoesNothing() {
        QFETCH(QString, text);
        Rig rig;
        rig.dictate(u"Something to find."_qs);
        rig.ask->setQuestion(text);
        QVERIFY(!rig.ask->canAsk());
        rig.ask->ask();
        // A refused question stays in the field as typed, whereas an accepted one empties it.
        QCOMPARE(rig.ask->question(), text);
        QVERIFY(!rig.ask->busy());
        // Leaves time for a turn that should not come; without the wait the two checks below could
        // pass too early.
        QTest::qWait(20);
        QCOMPARE(rig.ask->turns()->rowCount(), 0);
        QCOMPARE(rig.model.exchanges, 0);
    }

    // Any length and direction is asked as typed, trimmed at both ends only.
    void unusualQuestionsAreAskedAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("asked");
        // Ends in "end" because the repeated piece closes with a space, which would be trimmed and
        // make the typed and the asked text differ.
        const QString tenThousand = QString(u"launch "_qs).repeated(1428) + u"end"_qs;
        QTest::newRow("10,000 characters") << tenThousand << tenThousand;
        QTest::newRow("right to left") << u"\n מתי ההשקה? \n"_qs << u"מתי ההשקה?"_qs;
        QTest::newRow("inner line breaks kept") << u"first line\nsecond line "_qs << u"first line\nsecond line"_qs;
    }
    void unusualQuestionsAreAskedAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, asked);
        Rig rig;
        rig.dictate(u"The launch moved to Friday. מתי ההשקה ביום שישי"_qs);
        QCOMPARE(rig.askAndWait(typed).question, asked);
    }

    void upRecallsTheLastQuestionOnlyInAnEmptyField() {
        Rig rig;
        QVERIFY(!rig.ask->recallLastQuestion()); // no turn yet
        // The library is empty, but a question answered with the empty-library text is still a
        // turn and can be recalled.
        rig.askAndWait(u"first question"_qs);
        rig.askAndWait(u"second question"_qs);

        // A single space counts as content: recall refuses and keeps it, so nothing the user typed
        // is overwritten.
        rig.ask->setQuestion(u" "_qs);
        QVERIFY(!rig.ask->recallLastQuestion());
        QCOMPARE(rig.ask->question(), u" "_qs);

        rig.ask->setQuestion(QString());
        QVERIFY(rig.ask->recallLastQuestion());
        QCOMPARE(rig.ask->question(), u"second question"_qs);
        QVERIFY(!rig.ask->recallLastQuestion()); // the field is no longer empty
    }

    void oneQuestionInFlight() {
        Rig rig;
        rig.dictate(u"The launch moved to Friday."_qs);
        rig.model.reply = u"Friday [1]."_qs;
        // With the gate closed the stub holds its reply, which keeps the question in flight for as
        // long as the test needs.
        rig.model.gate.close();

        rig.ask->setQuestion(u"When is the launch?"_qs);
        rig.ask->ask();
        // A waiter at the gate shows that the search is over and the model has been reached, so
        // what follows happens during the answer and not before it.
        QTRY_VERIFY(rig.model.gate.hasWaiters());
        QVERIFY(rig.ask->busy());

        // The field can be edited while the page is busy. ask() is what refuses, and the draft
        // stays.
        rig.ask->setQuestion(u"And the review?"_qs);
        QVERIFY(!rig.ask->canAsk());
        rig.ask->ask();
        QCOMPARE(rig.ask->question(), u"And the review?"_qs);
        // A suggestion still fills the field, and starts nothing.
        rig.ask->askSuggestion(rig.ask->suggestions().at(1));
        QCOMPARE(rig.ask->question(), u"What are my open tasks?"_qs);

        rig.model.gate.open();
        QTRY_VERIFY(!rig.ask->busy());
        QCOMPARE(rig.ask->turns()->rowCount(), 1);
        QCOMPARE(rig.ask->turns()->turns().at(0).answer, u"Friday [1]."_qs);
        QCOMPARE(rig.model.exchanges, 1);
        // The draft survives the arrival of the answer, because the field is emptied when a
        // question is accepted and not when its turn is appended.
        QCOMPARE(rig.ask->question(), u"What are my open tasks?"_qs);
        QVERIFY(rig.ask->canAsk());
    }

    void everyQuestionGetsItsAnswer() {
        Rig rig;
        rig.dictate(u"The launch moved to Friday."_qs);
        rig.model.reply = u"Friday [1]."_qs;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rig.askAndWait(u"launch "_qs + QString::number(i)).answer, u"Friday [1]."_qs);
        // Three questions make three exchanges, so an equal answer isn't carried over from an
        // earlier turn.
        QCOMPARE(rig.model.exchanges, 3);
    }

    void suggestionsAskTheirText() {
        Rig rig;
        QCOMPARE(rig.ask->suggestions(),
                 (QStringList{u"What did we decide?"_qs, u"What are my open tasks?"_qs,
                              u"Summarize this week's meetings"_qs, u"What did I say about pricing?"_qs}));
        // Something has to be in the library, or the answer would be the one for an empty library.
        // This text has nothing to do with the suggestion, so the search comes back without
        // sources.
        rig.dictate(u"Lunch is at noon on Thursday."_qs);
        rig.ask->askSuggestion(u"What did we decide?"_qs);
        QCOMPARE(rig.ask->question(), QString());
        QTRY_COMPARE(rig.ask->turns()->rowCount(), 1);
        QCOMPARE(rig.ask->turns()->turns().at(0).question, u"What did we decide?"_qs);
        QCOMPARE(rig.ask->turns()->turns().at(0).answer, nothingFound);
    }

    // The page shown anew, or gone, while a question is pending: its turn is dropped and nothing
    // touches what went.
    void pendingQuestionIsDroppedWithThePage_data() {
        QTest::addColumn<bool>("destroyModel");
        QTest::newRow("shown anew") << false;
        QTest::newRow("model destroyed") << true;
    }
    void pendingQuestionIsDroppedWithThePage() {
        QFETCH(bool, destroyModel);
        Rig rig;
        rig.dictate(u"The launch moved to Friday."_qs);
        rig.model.gate.close();
        rig.ask->setQuestion(u"When is the launch?"_qs);
        rig.ask->ask();
        QTRY_VERIFY(rig.model.gate.hasWaiters());

        // The stub belongs to the rig and outlives the page's model, so its reply still arrives
        // after the reset and finds nobody to receive it. The exchange was counted when the
        // question reached the stub.
        if (destroyModel) {
            rig.ask.reset();
            rig.model.gate.open();
            QTest::qWait(20);
            QCOMPARE(rig.model.exchanges, 1);
            return;
        }
        // The page is free at once, though the old reply is still held at the gate. When the gate
        // opens, that late reply must not appear in the new conversation.
        rig.ask->pageShown();
        QVERIFY(!rig.ask->busy());
        rig.model.gate.open();
        QTest::qWait(20);
        QCOMPARE(rig.ask->turns()->rowCount(), 0);
        // The new conversation asks as usual.
        QCOMPARE(rig.askAndWait(u"launch"_qs).question, u"launch"_qs);
        QCOMPARE(rig.ask->turns()->rowCount(), 1);
    }

    // The page may go while the worker still searches: the search ends and nothing is appended.
    void modelDestroyedDuringTheSearch() {
        Rig rig;
        rig.dictate(u"The launch moved to Friday."_qs);
        rig.ask->setQuestion(u"When is the launch?"_qs);
        {
            const PoolHold searching;
            rig.ask->ask();
            // The search is still queued at this point. It runs when the hold ends, after the
            // page's model has gone, and the hold's destructor waits for it. The count of 0 below
            // shows that the work stops there and doesn't go on to the language model.
            rig.ask.reset();
        }
        QTest::qWait(50);
        QCOMPARE(rig.model.exchanges, 0);
    }

    void pageShownStartsAnEmptyConversation() {
        Rig rig;
        rig.askAndWait(u"anything"_qs);
        // Both the finished turns and a half-typed question go; the draft isn't carried into the
        // new conversation.
        rig.ask->setQuestion(u"draft"_qs);
        rig.ask->pageShown();
        QCOMPARE(rig.ask->turns()->rowCount(), 0);
        QCOMPARE(rig.ask->question(), QString());
        QVERIFY(!rig.ask->busy());
    }

    void sourceChips() {
        Rig rig;
        rig.record(RecordingKind::meeting, u"<b>Pricing</b> & plans"_qs, u"The pricing stays at ten euros."_qs,
                   Recording::Status::ready, 2);
        rig.dictate(u"Pricing for the new plan is still open."_qs, u"Slack"_qs, 5);
        const AskTurn turn = rig.askAndWait(u"What about pricing?"_qs);
        QCOMPARE(turn.sources.size(), 2);

        const QVariantList chips = rig.ask->turns()->data(rig.ask->turns()->index(0), AskTurns::SourcesRole).toList();
        QCOMPARE(chips.size(), 2);
        // The rank of the two sources is left open: what a chip should show follows from whether
        // its source has a recording id. The markup in the meeting's title must come through as
        // plain characters. A dictation has no title of its own and is named after its app, giving
        // for example "Source 2: Dictation in Slack, Mar 7".
        for (int i = 0; i < chips.size(); ++i) {
            const QVariantMap chip = chips[i].toMap();
            const AskSource& source = turn.sources[i];
            // Titles are kept as typed; dates are day and short month in the user's locale.
            const QString date = source.recordingID ? u"Mar 10"_qs : u"Mar 7"_qs;
            QCOMPARE(chip.value(u"number"_qs).toInt(), i + 1);
            QCOMPARE(chip.value(u"title"_qs).toString(), source.title);
            QCOMPARE(chip.value(u"icon"_qs).toString(), source.recordingID ? u"person.2"_qs : u"waveform"_qs);
            QCOMPARE(chip.value(u"date"_qs).toString(), date);
            QCOMPARE(chip.value(u"accessibleName"_qs).toString(),
                     u"Source "_qs + QString::number(i + 1) + u": "_qs + source.title + u", "_qs + date);
        }
        QCOMPARE(turn.sources[0].title + turn.sources[1].title,
                 turn.sources[0].recordingID ? u"<b>Pricing</b> & plansDictation in Slack"_qs
                                             : u"Dictation in Slack<b>Pricing</b> & plans"_qs);
    }

    // Auckland is 13 hours ahead of UTC in early March, so the dictation falls at 01:00 on Mar 8
    // there. A chip that took its date from UTC would show Mar 7.
    void chipDatesFollowTheZone() {
        Rig rig;
        rig.clock.setTimeZone(QTimeZone("Pacific/Auckland")); // 12:00 UTC on Mar 7 is past midnight there
        rig.dictate(u"Pricing for the new plan is still open."_qs, u"Slack"_qs, 5);
        rig.askAndWait(u"pricing"_qs);
        const QVariantList chips = rig.ask->turns()->data(rig.ask->turns()->index(0), AskTurns::SourcesRole).toList();
        QCOMPARE(chips.value(0).toMap().value(u"date"_qs).toString(), u"Mar 8"_qs);
    }

    void openingASource_data() {
        QTest::addColumn<QString>("kind"); // a recording kind, "dictation", or "deleted"
        QTest::addColumn<SidebarItem>("section");
        QTest::addColumn<bool>("selects");
        QTest::newRow("meeting") << u"meeting"_qs << SidebarItem::meetings << true;
        QTest::newRow("voice note") << u"note"_qs << SidebarItem::notes << true;
        QTest::newRow("file") << u"file"_qs << SidebarItem::files << true;
        QTest::newRow("dictation") << u"dictation"_qs << SidebarItem::history << false;
        QTest::newRow("recording deleted since") << u"deleted"_qs << SidebarItem::ask << false;
    }
    void openingASource() {
        QFETCH(QString, kind);
        QFETCH(SidebarItem, section);
        QFETCH(bool, selects);
        Rig rig;
        rig.appState.setSidebar(SidebarItem::ask);
        // Stays null for a dictation, which opens the history without selecting anything.
        QUuid id;
        if (kind == u"dictation")
            rig.dictate(u"The roadmap review is on Monday."_qs);
        else
            id = rig.record(kind == u"deleted" ? RecordingKind::meeting : *recordingKindFromRaw(kind),
                            u"Roadmap"_qs, u"The roadmap review is on Monday."_qs);
        rig.askAndWait(u"roadmap review"_qs);
        // Deleted after the answer, so the turn still lists a source whose recording is gone.
        // Opening it must leave the page where it is and select nothing.
        if (kind == u"deleted")
            rig.library.deleteRecording(id);

        rig.ask->openSource(0, 0);
        QCOMPARE(rig.appState.sidebar(), section);
        QCOMPARE(rig.appState.selectedRecording(), selects ? id : QUuid());
        // Numbers outside the conversation change nothing.
        rig.appState.setSidebar(SidebarItem::ask);
        // There is one turn with one source, so these are a source past the end, a turn past the
        // end and a negative turn.
        rig.ask->openSource(0, 1);
        rig.ask->openSource(1, 0);
        rig.ask->openSource(-1, 0);
        QCOMPARE(rig.appState.sidebar(), SidebarItem::ask);
    }

    void copyPutsOnlyTheAnswer() {
        Rig rig;
        rig.dictate(u"The launch moved to Friday."_qs);
        // The failure is there to give the turn a note; the check two lines down makes sure of it.
        // Without a note, the test couldn't tell whether copying leaves it out.
        rig.model.failure = u"offline"_qs;
        const AskTurn turn = rig.askAndWait(u"When is the launch?"_qs);
        QVERIFY(turn.note);
        rig.ask->copyAnswer(0);
        QCOMPARE(rig.pasteboard.content.size(), 1);
        // One format and no other, so an application that prefers rich text has nothing else to
        // choose.
        QCOMPARE(rig.pasteboard.content[0].keys(), QStringList{u"text/plain"_qs});
        QCOMPARE(rig.clipboard(), u"The launch moved to Friday. [1]"_qs);
        QCOMPARE(rig.toast.message(), u"Copied"_qs);
        rig.ask->copyAnswer(3); // no such turn
        QCOMPARE(rig.clipboard(), u"The launch moved to Friday. [1]"_qs);
    }

    void titleCharactersHoldEachCharacterBeyondAsciiOnce() {
        Rig rig;
        QCOMPARE(rig.ask->titleCharacters(), QString());
        QSignalSpy changed(rig.ask.get(), &AskModel::titleCharactersChanged);
        const auto characters = [&] {
            // Taken as code points, since the rocket is a surrogate pair in UTF-16 and would count
            // as two. Sorted because the order of the characters isn't part of the promise.
            QList<uint> list = rig.ask->titleCharacters().toUcs4();
            std::sort(list.begin(), list.end());
            return list;
        };
        rig.record(RecordingKind::meeting, u"Standup 🚀 with Maya 🚀"_qs, u"text"_qs);
        rig.record(RecordingKind::note, u"مراجعة"_qs, u"text"_qs);
        rig.record(RecordingKind::file, u"Plain title, café"_qs, u"text"_qs);
        QList<uint> expected = u"🚀مراجعةé"_qs.toUcs4();
        std::sort(expected.begin(), expected.end());
        QCOMPARE(characters(), expected);
        // Three recordings, three signals: each brought at least one new character. The plain
        // title that follows brings none, and the count stays at 3.
        QCOMPARE(changed.size(), 3);
        rig.record(RecordingKind::file, u"Another plain one"_qs, u"text"_qs);
        QCOMPARE(changed.size(), 3);
        // No more than 64, each once, however many titles and characters.
        QString many;
        // 100 further characters on top of the 8 already held, so the limit of 64 must cut some
        // off.
        for (char16_t c = 0x4E00; c < 0x4E00 + 100; ++c)
            many.append(QChar(c));
        rig.record(RecordingKind::meeting, many, u"text"_qs);
        const QList<uint> capped = characters();
        QCOMPARE(capped.size(), 64);
        // In a sorted list equal characters are neighbours, so finding no equal pair means there
        // are no duplicates.
        QVERIFY(std::adjacent_find(capped.cbegin(), capped.cend()) == capped.cend());
        QVERIFY(std::all_of(capped.cbegin(), capped.cend(), [](uint c) { return c >= 0x80; }));
    }

    void introductionLine() {
        Rig rig;
        QCOMPARE(rig.ask->libraryLine(),
                 u"Your whole library: 0 recordings and 0 dictations, searched on this computer."_qs);
        QSignalSpy changed(rig.ask.get(), &AskModel::libraryLineChanged);
        rig.dictate(u"one"_qs);
        rig.dictate(u"two"_qs);
        // Counted although it failed: the line counts every recording in the library, while
        // answers search the ready ones.
        rig.record(RecordingKind::note, u"Note"_qs, u"text"_qs, Recording::Status::failed);
        QCOMPARE(rig.ask->libraryLine(),
                 u"Your whole library: 1 recordings and 2 dictations, searched on this computer."_qs);
        QCOMPARE(changed.size(), 3);
    }

    void availabilityNote_data() {
        QTest::addColumn<Availability>("availability");
        QTest::addColumn<QString>("note");
        QTest::newRow("available") << Availability::available << QString();
        QTest::newRow("not enabled")
            << Availability::notEnabled
            << u"Turn on a local language model in Settings to use summaries and polish. Answers will quote the "
               "best-matching sentences."_qs;
    }
    void availabilityNote() {
        QFETCH(Availability, availability);
        QFETCH(QString, note);
        Rig rig;
        rig.model.state = availability;
        // The state is set first because showing the page reads it. A later change of the stub has
        // no signal here, so the test calls refreshAvailability to have the note updated.
        rig.ask->pageShown();
        QCOMPARE(rig.ask->availabilityNote(), note);
        // Asked again when it may have changed.
        rig.model.state = Availability::available;
        rig.ask->refreshAvailability();
        QCOMPARE(rig.ask->availabilityNote(), QString());
    }

    // Once through the local model and the chat server on 127.0.0.1: the prompt carries the chips'
    // sources in their rank order.
    void promptCarriesTheSourcesInRankOrder() {
        // Declared before the rig and so destroyed after it, because the page's model points to
        // chat.model. The server has to listen before the model connects, and its reply is queued
        // before the question is asked.
        fakes::ChatModelRig chat(std::chrono::milliseconds(3000));
        QVERIFY(chat.server.listen());
        QVERIFY(chat.connectModel());
        chat.server.enqueueChat(fakes::FakeChatServer::chat(u"It is on Friday [2]."_qs));

        Rig rig(chat.model.get());
        rig.dictate(u"Lunch first, then the launch party."_qs, u"Slack"_qs);
        // A day older than the dictation and still expected first, so the match in the title
        // outweighs the date.
        rig.record(RecordingKind::meeting, u"Launch plan"_qs, u"The launch is on Friday, the launch party after."_qs);
        const AskTurn turn = rig.askAndWait(u"When is the launch?"_qs);
        QCOMPARE(turn.answer, u"It is on Friday [2]."_qs);
        QCOMPARE(turn.note, std::nullopt);
        QCOMPARE(turn.sources.size(), 2);
        // Ranked by the search: the recording's title matches too.
        QCOMPARE(turn.sources[0].title, u"Launch plan"_qs);

        const QList<fakes::FakeChatServer::Request> sent = chat.server.chatRequests();
        QCOMPARE(sent.size(), 1);
        // The last message holds the question with its sources. The numbering in it has to be that
        // of the chips, or the [2] in the reply would lead the reader to the wrong source.
        const QJsonArray messages = QJsonDocument::fromJson(sent[0].body).object().value(u"messages"_qs).toArray();
        const QString prompt = messages.last().toObject().value(u"content"_qs).toString();
        QCOMPARE(prompt, u"Sources:\n[1] "_qs + turn.sources[0].title + u"\n"_qs + turn.sources[0].snippet +
                             u"\n\n[2] "_qs + turn.sources[1].title + u"\n"_qs + turn.sources[1].snippet +
                             u"\n\nQuestion: When is the launch?"_qs);
    }
};

// The page's model is tested without its page, so a core application suffices; it supplies the
// event loop that the waits and the answers depend on.
QTEST_GUILESS_MAIN(TestAsk)
#include "tst_ask.moc"
