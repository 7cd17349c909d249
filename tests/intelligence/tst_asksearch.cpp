/*
 * Checks how a question is turned into search terms, how recordings and dictations are scored
 * against those terms, and which part of a text is cut out as the snippet. The search tests build
 * a small library with the helpers, giving ages in seconds before a fixed moment, then call
 * searchLibrary with a limit and compare the sources that come back. Slots ending in _data fill a
 * table, and the slot of the same name without that ending runs once for each row. Expected scores
 * and snippets are exact, so a change to a weight, the window size or the text layout shows up
 * here.
 */
#include "intelligence/AskSearch.h"
#include "intelligence/ExtractiveAnswer.h"

#include <QTest>

using namespace talvo;

namespace {

// Ages are measured back from this moment, which is also passed to the search, so results do not
// depend on the day the tests run.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
// Seconds in a day. The type is qint64 so that products such as 2 * day match the qint64 "age"
// column; Qt Test checks the type of each value put into a row.
constexpr qint64 day = 86400;

Recording recording(const QString& title, const QString& transcript, qint64 secondsAgo,
                    Recording::Status status = Recording::Status::ready,
                    RecordingKind kind = RecordingKind::meeting) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = title;
    r.date = now.addSecs(-secondsAgo);
    r.status = status;
    // An empty transcript adds no segment, so the recording's text is then the title alone, plus
    // whatever fields the test sets afterwards.
    if (!transcript.isEmpty())
        r.segments.append({QUuid::createUuid(), 0, 1, std::nullopt, transcript});
    return r;
}

Dictation dictation(const QString& text, std::optional<QString> app, qint64 secondsAgo) {
    Dictation d;
    d.id = QUuid::createUuid();
    d.date = now.addSecs(-secondsAgo);
    d.text = text;
    // This text holds the word "raw", which the cleaned texts lack, so a search for "raw" shows
    // which of the two fields is read.
    d.rawText = u"raw text is never searched"_qs;
    d.appName = std::move(app);
    return d;
}

// "Title" + four empty lines + the transcript: the full text of a recording with a transcript only.
QString fullTextOf(const QString& title, const QString& transcript) {
    // The line breaks separate the empty fields between title and transcript. With the title "T"
    // the transcript therefore starts at position 6, which the window tests count on.
    return title + u"\n\n\n\n\n"_qs + transcript;
}

// Reduces a result to its titles, so that one comparison checks both which sources came back and
// in what order.
QStringList titles(const QList<AskSource>& sources) {
    QStringList out;
    for (const AskSource& s : sources)
        out << s.title;
    return out;
}

QList<int> scoresOf(const QList<AskSource>& sources) {
    QList<int> out;
    for (const AskSource& s : sources)
        out << s.score;
    return out;
}

} // namespace

class TestAskSearch : public QObject {
    Q_OBJECT
private slots:
    // Rows from every part of the list: question words, articles, pronouns, verbs of asking; and words
    // that carry a question's subject, which never are stop words.
    void stopWords_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("stop");
        QTest::newRow("question word") << u"what"_qs << true;
        QTest::newRow("last question word") << u"how"_qs << true;
        QTest::newRow("article") << u"the"_qs << true;
        QTest::newRow("one letter") << u"i"_qs << true;
        QTest::newRow("pronoun") << u"our"_qs << true;
        QTest::newRow("modal") << u"should"_qs << true;
        QTest::newRow("verb of asking") << u"summarize"_qs << true;
        QTest::newRow("past tense") << u"decided"_qs << true;
        QTest::newRow("last of the list") << u"week"_qs << true;
        QTest::newRow("subject") << u"budget"_qs << false;
        QTest::newRow("recency cue that is a subject") << u"tasks"_qs << false;
        QTest::newRow("negation") << u"not"_qs << false;
        // The lookup is exact and the words are stored in lower case, so a word must be
        // lower-cased before it is looked up.
        QTest::newRow("upper case is folded before the test") << u"What"_qs << false;
    }
    void stopWords() {
        QFETCH(QString, word);
        QFETCH(bool, stop);
        QCOMPARE(questionStopWords().contains(word), stop);
    }

    void queryTerms_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("every word a stop word") << u"What did we decide?"_qs << QStringList{};
        // "week's" gives "week", a stop word, and "s", a single letter. Both are dropped, so
        // "meetings" is the one term left.
        QTest::newRow("week's splits at the apostrophe")
            << u"Summarize this week's meetings"_qs << QStringList{u"meetings"_qs};
        QTest::newRow("to-do splits at the hyphen") << u"my to-do"_qs << QStringList{};
        QTest::newRow("open tasks") << u"What are my open tasks?"_qs << QStringList{u"open"_qs, u"tasks"_qs};
        QTest::newRow("digits kept, repeats and single letters dropped")
            << u"Budget BUDGET 2024 q3 x"_qs << QStringList{u"budget"_qs, u"2024"_qs, u"q3"_qs};
        // The first word is one character made of two code units, so it is dropped like any single
        // letter; the second is two characters and stays. The expected term uses the composed
        // spelling, so terms come out normalized.
        QTest::newRow("length in characters, not code units")
            << u"e\u0301 e\u0301e\u0301"_qs << QStringList{u"\u00E9\u00E9"_qs};
        // Repeats have to be detected after composing the accents, or these two spellings would
        // count as two terms.
        QTest::newRow("equivalent spellings are one term")
            << u"caf\u00E9 cafe\u0301"_qs << QStringList{u"caf\u00E9"_qs};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void queryTerms() {
        QFETCH(QString, question);
        QFETCH(QStringList, terms);
        // The qualifier is needed: inside the class, the plain name finds this test slot instead
        // of the function under test.
        QCOMPARE(talvo::queryTerms(question), terms);
    }

    // The radius is 2, so the window is 4 characters long and starts 2 before the match. A match
    // at 5 in "abcdefghij" starts it at 3 and gives "defg", with an ellipsis on each side where
    // text was left out.
    void snippetWindow_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("firstMatch"); // -1: none
        QTest::addColumn<QString>("snippet");
        // Without a match the text is cut after the window length, and no ellipsis marks the cut
        // at the end either.
        QTest::newRow("no match: start without ellipsis") << u"abcdefghij"_qs << -1 << u"abcd"_qs;
        QTest::newRow("match near the start") << u"abcdefghij"_qs << 1 << u"abcd\u2026"_qs;
        QTest::newRow("match in the middle") << u"abcdefghij"_qs << 5 << u"\u2026defg\u2026"_qs;
        // The window starts at 7 and is not moved back to fill up, so only three characters
        // remain, and no ellipsis follows because the end of the text is reached.
        QTest::newRow("match near the end") << u"abcdefghij"_qs << 9 << u"\u2026hij"_qs;
        QTest::newRow("short text never cut") << u"abc"_qs << 2 << u"abc"_qs;
        // A match at 3 would start the window at 1, but a text that fits into the window is
        // returned as it is.
        QTest::newRow("text as long as the window never cut") << u"abcd"_qs << 3 << u"abcd"_qs;
        // The match is code unit 8, the "x". Four characters of two units each come before it, so
        // it is character 4. The window starts at character 2 and takes the second emoji, the
        // second accented letter, "x" and "y".
        QTest::newRow("characters, not code units")
            << u"\U0001F600e\u0301\U0001F600e\u0301xyz"_qs << 8 << u"\u2026\U0001F600e\u0301xy\u2026"_qs;
    }
    void snippetWindow() {
        QFETCH(QString, text);
        QFETCH(int, firstMatch);
        QFETCH(QString, snippet);
        const QString lower = text.toLower();
        // The position is an index in code units into the lower-cased text, not a character count;
        // no value means that no term was found.
        const auto match = firstMatch < 0 ? std::nullopt : std::optional<qsizetype>(firstMatch);
        QCOMPARE(talvo::snippetWindow(text, lower, match, 2), snippet);
    }

    // Each word of this question is a stop word, so there are no terms and the search falls back
    // to recent recordings, which score 2 for recency alone. The dictation stays out although it
    // is the newest item and contains "we decide".
    void noTermsReturnsRecentRecordingsOnly() {
        const QString transcript = QString(u"word "_qs).repeated(400);
        const QList<Recording> recs{recording(u"Recent"_qs, transcript, 2 * day),
                                    recording(u"Old"_qs, transcript, 30 * day)};
        const QList<Dictation> dicts{dictation(u"we decide things"_qs, u"Mail"_qs, 0)};
        const QList<AskSource> found = searchLibrary(u"What did we decide?"_qs, recs, dicts, 6, now);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].title, u"Recent"_qs);
        QCOMPARE(found[0].score, 2);
        // The full text has 6 + 5 + 2000 = 2011 characters. With no match to centre on, the
        // snippet is its first 900.
        QCOMPARE(found[0].snippet, fullTextOf(u"Recent"_qs, transcript).left(900));
        QCOMPARE(found[0].recordingID, std::optional<QUuid>(recs[0].id));
        QCOMPARE(found[0].icon, u"person.2"_qs);
        QCOMPARE(found[0].date, recs[0].date);
        // A source gets an id of its own; the way back to the recording is recordingID.
        QVERIFY(!found[0].id.isNull() && found[0].id != recs[0].id);
    }

    // A recording earns, for each term found, 2 plus the number of occurrences, with at most 10
    // counted. A recency cue in the question adds 2 if the recording is recent.
    void scores_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<int>("score"); // 0: not returned

        const qint64 old = 30 * day;
        QTest::newRow("one occurrence, not in the title")
            << u"budget"_qs << u"Call"_qs << u"the budget"_qs << old << 3;
        // 2 + 10 = 12; without the cap it would be 27.
        QTest::newRow("25 occurrences count as 10")
            << u"budget"_qs << u"Call"_qs << QString(u"budget "_qs).repeated(25) << old << 12;
        // The title is part of the searched text, so the term occurs once there and earns 3, which
        // the title match doubles to 6.
        QTest::newRow("in the title counts twice")
            << u"budget"_qs << u"Budget call"_qs << QString() << old << 6;
        // The count goes on behind each hit, so "aaaa" holds "aa" twice: 2 + 2 = 4. Overlapping
        // hits would be three and give 5.
        QTest::newRow("occurrences do not overlap") << u"aa"_qs << u"Call"_qs << u"aaaa"_qs << old << 4;
        QTest::newRow("plain substring, not whole words")
            << u"art"_qs << u"Call"_qs << u"start"_qs << old << 3;
        QTest::newRow("canonically equivalent text matches")
            << u"caf\u00E9"_qs << u"Call"_qs << u"CAFE\u0301 talk"_qs << old << 3;
        // "@", "[" and the backquote are direct neighbours of the letter ranges in ASCII. Each of
        // the two terms must still be found once among them, 3 + 3 = 6.
        QTest::newRow("capitals A to Z fold in a long text")
            << u"zebra alpha"_qs << u"Call"_qs << u"ALPHA ZEBRA @[]` AND MORE CAPITALS"_qs << old << 6;
        QTest::newRow("accented term does not match plain letters")
            << u"caf\u00E9"_qs << u"Call"_qs << u"cafe talk"_qs << old << 0;
        QTest::newRow("two terms add up")
            << u"budget plan"_qs << u"Call"_qs << u"budget and plan"_qs << old << 6;
        // One occurrence of "meetings" gives 3, and "week" in the question adds 2 for a recording
        // two days old. "week" acts as a cue even though it is a stop word and never becomes a
        // term.
        QTest::newRow("week cue: recent gains 2")
            << u"Summarize this week's meetings"_qs << u"Call"_qs << u"two meetings"_qs << 2 * day << 5;
        QTest::newRow("week cue: old gains nothing")
            << u"Summarize this week's meetings"_qs << u"Call"_qs << u"two meetings"_qs << old << 3;
        // "recently" occurs nowhere in the recording, so as a term it adds nothing, but it carries
        // the cue: 3 for "budget" + 2 = 5.
        QTest::newRow("cue inside a longer word")
            << u"recently budget"_qs << u"Call"_qs << u"budget"_qs << day << 5;
        QTest::newRow("no cue: recent gains nothing")
            << u"budget"_qs << u"Call"_qs << u"budget"_qs << day << 3;
        QTest::newRow("recent means strictly under 7 days")
            << u"latest budget"_qs << u"Call"_qs << u"budget"_qs << 7 * day << 3;
        QTest::newRow("one second under 7 days")
            << u"latest budget"_qs << u"Call"_qs << u"budget"_qs << 7 * day - 1 << 5;
        // The age is negative here, and that is below 7 days as well.
        QTest::newRow("a future date counts as recent")
            << u"latest budget"_qs << u"Call"_qs << u"budget"_qs << -day << 5;
        QTest::newRow("no match and no bonus: dropped")
            << u"budget"_qs << u"Call"_qs << u"nothing"_qs << day << 0;
    }
    void scores() {
        QFETCH(QString, question);
        QFETCH(QString, title);
        QFETCH(QString, transcript);
        QFETCH(qint64, age);
        QFETCH(int, score);
        const QList<AskSource> found =
            searchLibrary(question, {recording(title, transcript, age)}, {}, 6, now);
        // A source with score 0 is not returned at all, so the expected 0 is checked as an empty
        // result.
        if (score == 0) {
            QVERIFY(found.isEmpty());
        } else {
            QCOMPARE(found.size(), 1);
            QCOMPARE(found[0].score, score);
        }
    }

    // Neither "open" nor "tasks" occurs in the first recording's own text, so its 5 points come
    // from the two bonuses alone. The second recording is 20 days old and its only task is done,
    // so it gets neither bonus and is dropped.
    void openTasks() {
        Recording r = recording(u"Sync"_qs, u"we met"_qs, day);
        r.tasks = {TaskItem::make(u"Send the invoice"_qs), TaskItem::make(u"Book a room"_qs),
                   TaskItem::make(u"Call Ana"_qs)};
        // TaskItem::make leaves a task open. Marking this one done keeps it out of the "Open
        // tasks:" prefix, but it still appears in the passage text that follows.
        r.tasks[1].done = true;
        Recording done = recording(u"Done"_qs, u"we met"_qs, 20 * day);
        done.tasks = {TaskItem::make(u"Old thing"_qs)};
        done.tasks[0].done = true;

        const QList<AskSource> found = searchLibrary(u"What are my open tasks?"_qs, {r, done}, {}, 6, now);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].score, 5); // recency 2 + open task 3
        QVERIFY(found[0].snippet.startsWith(u"Open tasks: Send the invoice; Call Ana. Sync\n"_qs));
        QCOMPARE(found[0].snippet, u"Open tasks: Send the invoice; Call Ana. "_qs + passageText(r));
        QCOMPARE(passageText(r), u"Sync\n\n\n\nSend the invoice\nBook a room\nCall Ana\nwe met"_qs);

        // The task flag is a plain substring test.
        QCOMPARE(searchLibrary(u"multitasking"_qs, {r}, {}, 6, now).value(0).score, 5);
    }

    void onlyReadyRecordings_data() {
        QTest::addColumn<Recording::Status>("status");
        QTest::newRow("recording") << Recording::Status::recording;
        QTest::newRow("transcribing") << Recording::Status::transcribing;
        QTest::newRow("failed") << Recording::Status::failed;
    }
    void onlyReadyRecordings() {
        // The recording is new and matches in both title and transcript, so only its status can
        // keep it out. The two questions cover the search with terms and the fallback without
        // them.
        QFETCH(Recording::Status, status);
        const Recording r = recording(u"Budget"_qs, u"budget budget"_qs, 0, status);
        QVERIFY(searchLibrary(u"budget"_qs, {r}, {}, 6, now).isEmpty());
        QVERIFY(searchLibrary(u"What did we decide?"_qs, {r}, {}, 6, now).isEmpty());
    }

    void icons_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<QString>("icon");
        QTest::newRow("meeting") << RecordingKind::meeting << u"person.2"_qs;
        QTest::newRow("note") << RecordingKind::note << u"mic"_qs;
        QTest::newRow("file") << RecordingKind::file << u"doc.text"_qs;
    }
    void icons() {
        QFETCH(RecordingKind, kind);
        QFETCH(QString, icon);
        const Recording r = recording(u"x"_qs, u"budget"_qs, 0, Recording::Status::ready, kind);
        // value(0) gives a default source when nothing was found, so the comparison fails cleanly
        // instead of reading past the end of an empty list.
        QCOMPARE(searchLibrary(u"budget"_qs, {r}, {}, 6, now).value(0).icon, icon);
    }

    // A dictation earns a flat 2 for each term it contains: the first has both terms and gets 4,
    // the second has one and gets 2, the third has none and is dropped. Without an app name the
    // title falls back to "an app".
    void dictations() {
        const QList<Dictation> dicts{dictation(u"Budget and plan for Q3"_qs, std::nullopt, day),
                                     dictation(u"The plan"_qs, u"Slack"_qs, 2 * day),
                                     dictation(u"nothing here"_qs, u"Mail"_qs, 0)};
        const QList<AskSource> found = searchLibrary(u"budget plan"_qs, {}, dicts, 6, now);
        QCOMPARE(titles(found), (QStringList{u"Dictation in an app"_qs, u"Dictation in Slack"_qs}));
        QCOMPARE(scoresOf(found), (QList<int>{4, 2}));
        QCOMPARE(found[0].snippet, u"Budget and plan for Q3"_qs);
        QCOMPARE(found[0].icon, u"waveform"_qs);
        QCOMPARE(found[0].recordingID, std::nullopt);
        QCOMPARE(found[0].date, dicts[0].date);

        // The cleaned text is what is searched, and a term counts once however often it occurs.
        QCOMPARE(searchLibrary(u"raw"_qs, {}, dicts, 6, now).size(), 0);
        QCOMPARE(
            searchLibrary(u"plan"_qs, {}, {dictation(u"plan plan plan"_qs, {}, 0)}, 6, now).value(0).score,
            2);
        QCOMPARE(
            searchLibrary(u"r\u00E9union"_qs, {}, {dictation(u"R\u00C9UNION du lundi"_qs, {}, 0)}, 6, now)
                .value(0)
                .score,
            2);
    }

    // "plan " takes 5 of the 500 characters and leaves room for 495 emoji. A cut after 500 code
    // units would keep only 123 of them and split the next.
    void dictationSnippetIsFirst500Characters() {
        const QString emoji = u"\U0001F44D\U0001F3FD"_qs; // one character, four code units
        const QString text = u"plan "_qs + emoji.repeated(600);
        const QList<AskSource> found = searchLibrary(u"plan"_qs, {}, {dictation(text, {}, 0)}, 6, now);
        QCOMPARE(found.value(0).snippet, u"plan "_qs + emoji.repeated(495));
    }

    void windowAroundFirstMatch_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("snippet"); // of the full text "T\n\n\n\n\n" + transcript
        const QString pad = QString(u'x').repeated(1000);
        const QString full = fullTextOf(u"T"_qs, pad + u"budget"_qs + pad);
        // The match is at 6 + 1000 = 1006, so the window starts 450 earlier, at 556, and takes 900
        // characters.
        QTest::newRow("deep match: ellipsis on both sides")
            << pad + u"budget"_qs + pad << u"\u2026"_qs + full.mid(1006 - 450, 900) + u"\u2026"_qs;
        // The match is at 306, less than the radius of 450, so the window starts at 0 and only the
        // end is cut.
        const QString early = QString(u'x').repeated(300) + u"budget"_qs + pad;
        QTest::newRow("match within the first 450: no leading ellipsis")
            << early << fullTextOf(u"T"_qs, early).left(900) + u"\u2026"_qs;
        const QString shortText = QString(u'x').repeated(800) + u"budget"_qs;
        // The match lies past the radius, yet the whole text fits in the window: nothing is cut.
        QTest::newRow("900 characters or fewer: whole text") << shortText << fullTextOf(u"T"_qs, shortText);
        const QString emoji = u"\U0001F600"_qs;
        // The emoji take two code units each, so the match is at character 1006 but code unit
        // 2006. Of the 900 characters, 450 lie before the match, 6 are "budget" and 444 follow.
        const QString wide = emoji.repeated(1000) + u"budget"_qs + emoji.repeated(1000);
        QTest::newRow("counted in characters")
            << wide << u"\u2026"_qs + emoji.repeated(450) + u"budget"_qs + emoji.repeated(444) + u"\u2026"_qs;
    }
    void windowAroundFirstMatch() {
        QFETCH(QString, transcript);
        QFETCH(QString, snippet);
        const QList<AskSource> found =
            searchLibrary(u"budget"_qs, {recording(u"T"_qs, transcript, 30 * day)}, {}, 6, now);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].snippet, snippet);
    }

    void windowPositionsSpanEveryField() {
        // U+0130 lower-cases to two code units but stays one character: the position found in the
        // lower-cased text is applied, in characters, to the text itself.
        Recording r = recording(u"\u0130stanbul trip"_qs, QString(), 30 * day);
        r.summary = QString(u"\u0130"_qs).repeated(300);
        r.noteText = u"Caf\u00E9 notes"_qs;
        r.highlights = {u"first"_qs, u"SECOND"_qs};
        r.tasks = {TaskItem::make(u"Book"_qs), TaskItem::make(u"Pay"_qs)};
        r.segments = {
            {QUuid::createUuid(), 0, 1, u"You"_qs, QString(u'y').repeated(300)},
            {QUuid::createUuid(), 1, 2, std::nullopt, u"budget "_qs + QString(u'z').repeated(1000)}};
        const QString full = passageText(r);
        // The passage text has to be as long as fullText(); with separators of another width,
        // positions in the two texts would no longer line up.
        QCOMPARE(full.size(), r.fullText().size());
        const qsizetype d = full.indexOf(u"budget"_qs); // every character before it is one code unit
        const QList<AskSource> found = searchLibrary(u"budget"_qs, {r}, {}, 6, now);
        QCOMPARE(found.size(), 1);
        // Before the match stand 301 dotted capital I's, one in the title and 300 in the summary,
        // and each grows by one code unit in lower case. An offset taken over unconverted would
        // put the window 301 characters too far on.
        QCOMPARE(found[0].snippet, u"\u2026"_qs + full.mid(d - 450, 900) + u"\u2026"_qs);
    }

    // Highlights (and tasks) are items, not one sentence: the answer quotes the one that answers, and two
    // of them never run together ("…in July Budget review…").
    void highlightsStayApartInTheAnswer() {
        Recording r = recording(u"Planning"_qs, QString(), 30 * day);
        r.highlights = {u"We ship the release in July"_qs, u"Budget review moves to Friday"_qs};
        r.tasks = {TaskItem::make(u"Ana books the venue for July"_qs), TaskItem::make(u"Budget sheet to finance"_qs)};
        const QList<AskSource> found = searchLibrary(u"When do we ship the release?"_qs, {r}, {}, 6, now);
        QCOMPARE(found.size(), 1);
        // The answer is built from the snippet as found, with one title and snippet pair as its
        // only source, so the quoted sentence carries the marker [1].
        const QString answer = extractiveAnswer(u"When do we ship the release?"_qs, {{found[0].title, found[0].snippet}});
        QVERIFY2(answer.startsWith(u"We ship the release in July [1]"_qs), qPrintable(answer));
        QVERIFY2(!answer.contains(u"July Budget"_qs) && !answer.contains(u"July Ana"_qs), qPrintable(answer));
    }

    // "alpha" comes first in the question but "zeta" first in the text, at 1006 against 2010. The
    // window covers 556 to 1455, so a window placed by the first term of the question would show
    // the wrong word.
    void firstMatchIsTheEarliestOfAllTerms() {
        const QString pad = QString(u'x').repeated(1000);
        const QString transcript = pad + u"zeta"_qs + pad + u"alpha"_qs + pad;
        const QList<AskSource> found =
            searchLibrary(u"alpha zeta"_qs, {recording(u"T"_qs, transcript, 30 * day)}, {}, 6, now);
        QVERIFY(found.value(0).snippet.contains(u"zeta"_qs));
        QVERIFY(!found.value(0).snippet.contains(u"alpha"_qs));
    }

    // The recordings are passed in rising order of score, so the result has to be sorted, not just
    // cut. R9 has 10 occurrences and gets 12, R4 has 5 and gets 7; the limit removes R3 to R0.
    void orderAndLimit() {
        QList<Recording> recs;
        for (int i = 0; i < 10; ++i) // i + 1 occurrences, all equally old
            recs.append(recording(u"R%1"_qs.arg(i), QString(u"plan "_qs).repeated(i + 1), 30 * day));
        const QList<AskSource> found = searchLibrary(u"plan"_qs, recs, {}, 6, now);
        QCOMPARE(titles(found), (QStringList{u"R9"_qs, u"R8"_qs, u"R7"_qs, u"R6"_qs, u"R5"_qs, u"R4"_qs}));
        QCOMPARE(scoresOf(found), (QList<int>{12, 11, 10, 9, 8, 7}));
    }

    // Equal scores are ordered by date, so "Newer" comes before "Older" although it is passed
    // second. If the date is equal too, the order of building decides, and recordings are built
    // before dictations.
    void tiesNewestFirstThenBuildingOrder() {
        const QList<Recording> recs{recording(u"Older"_qs, u"plan"_qs, 9 * day),
                                    recording(u"Newer"_qs, u"plan"_qs, 8 * day),
                                    recording(u"Same as dictation"_qs, u"plan plan plan plan"_qs, 0)};
        // The dictation matches 3 terms (6); the third recording has 2 + 4 = 6 too and the same date.
        Dictation d = dictation(u"plan budget review"_qs, u"Mail"_qs, 0);
        const QList<AskSource> found = searchLibrary(u"plan budget review"_qs, recs, {d}, 6, now);
        QCOMPARE(titles(found),
                 (QStringList{u"Same as dictation"_qs, u"Dictation in Mail"_qs, u"Newer"_qs, u"Older"_qs}));
        QCOMPARE(scoresOf(found), (QList<int>{6, 6, 3, 3}));
    }

    // In the first two rows the library does hold matches, so it is the limit alone that leaves
    // the result empty.
    void nothingToFind_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("withLibrary");
        QTest::newRow("limit 0") << u"plan"_qs << 0 << true;
        QTest::newRow("negative limit") << u"plan"_qs << -1 << true;
        QTest::newRow("empty library") << u"plan"_qs << 6 << false;
        QTest::newRow("empty library, empty question") << QString() << 6 << false;
    }
    void nothingToFind() {
        QFETCH(QString, question);
        QFETCH(int, limit);
        QFETCH(bool, withLibrary);
        QList<Recording> recs;
        QList<Dictation> dicts;
        if (withLibrary) {
            recs.append(recording(u"plan"_qs, u"plan"_qs, 0));
            dicts.append(dictation(u"plan"_qs, {}, 0));
        }
        QVERIFY(searchLibrary(question, recs, dicts, limit, now).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAskSearch)
#include "tst_asksearch.moc"
