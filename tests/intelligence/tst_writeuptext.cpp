// The plain-text tools of the write-ups: no model involved.

#include "intelligence/WriteUpText.h"
#include "model/TextUnits.h"

#include <QTest>

using namespace talvo;
using namespace talvo::AIWriter;

namespace {

// Whole pieces are appended, so a piece made of several code units, such as an accent sequence or
// a joined emoji, is never cut. Zero times gives an empty string.
QString repeated(const QString& piece, qsizetype times) {
    QString out;
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

// "w1 w2 … wn": n words, no sentence end.
QString wordsOf(int n) {
    // The last number equals the word count: wordsOf(3) is "w1 w2 w3". The word limit rows below
    // rely on this for their sums.
    QStringList words;
    for (int i = 1; i <= n; ++i)
        words.append(u"w"_qs + QString::number(i));
    return words.join(u' ');
}

} // namespace

// A test slot with a partner of the same name ending in _data runs once for each row of that
// partner. The names and types in QFETCH must match the addColumn calls, or the test stops at run
// time. No test here leaves anything behind for the next one, so a row can be added or removed on
// its own.
class TestWriteUpText : public QObject {
    Q_OBJECT

private slots:
    void flattenLines_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("flat");
        // Each line loses its label first, then the lines are joined with one space.
        QTest::newRow("both labels removed") << u"You: Hello there\nThem: Hi"_qs << u"Hello there Hi"_qs;
        QTest::newRow("other speaker labels stay")
            << u"Speaker 2: Hi\nYou: yes"_qs << u"Speaker 2: Hi yes"_qs;
        // Empty lines are dropped before joining, so they add no spaces: only "a" and "b" are
        // left, which gives "a b" with one space.
        QTest::newRow("empty lines dropped") << u"\n\nYou: a\n\n\nb\n"_qs << u"a b"_qs;
        // Cutting "You: " leaves "Them: " at the start of the line, yet it stays. Stripping in a
        // loop would break this row.
        QTest::newRow("only a leading label, only once")
            << u"You: Them: said You: twice"_qs << u"Them: said You: twice"_qs;
        QTest::newRow("label without its space stays") << u"You:no space"_qs << u"You:no space"_qs;
        QTest::newRow("lower-case label stays") << u"you: hi"_qs << u"you: hi"_qs;
        // A line of two spaces is not empty, so it is joined like the others: one joining space,
        // its own two and another joining space make four between "a" and "b".
        QTest::newRow("blank line of spaces is kept") << u"a\n  \nb"_qs << u"a    b"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void flattenLines() {
        QFETCH(QString, transcript);
        QFETCH(QString, flat);
        QCOMPARE(flatten(transcript), flat);
    }

    void cueTasks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tasks");
        // The second sentence has no cue and yields nothing. The closing period is not part of the
        // task.
        QTest::newRow("label dropped, first letter raised")
            << u"You: we need to book the room. Nice weather."_qs
            << QStringList{u"We need to book the room"_qs};
        QTest::newRow("Them label too")
            << u"Them: i'll send the notes"_qs << QStringList{u"I'll send the notes"_qs};
        QTest::newRow("other label stays")
            << u"Ana: please follow up with legal"_qs << QStringList{u"Ana: please follow up with legal"_qs};
        // The "!" ends a sentence although no space follows it. The "yes" after the question mark
        // is dropped, and the line feed separates the last task without any mark.
        QTest::newRow("split at ! ? and line feed, trimmed of tabs")
            << u"\tDon't forget the keys!Do we have to go? yes\nremind me to call mum"_qs
            << QStringList{u"Don't forget the keys"_qs, u"Do we have to go"_qs, u"Remind me to call mum"_qs};
        // "shoulder" contains "should": cues are found as plain substrings, not as whole words.
        // Matching at word boundaries would change this result.
        QTest::newRow("cue inside a longer word")
            << u"my shoulder hurts today"_qs << QStringList{u"My shoulder hurts today"_qs};
        QTest::newRow("cue matched in any case")
            << u"ACTION ITEM for Bo"_qs << QStringList{u"ACTION ITEM for Bo"_qs};
        // This row and the next fix the lower word limit at three. Both contain the cue, so only
        // the word count decides.
        QTest::newRow("two words are too few") << u"todo list."_qs << QStringList{};
        QTest::newRow("three words are enough") << u"todo list now."_qs << QStringList{u"Todo list now"_qs};
        // "we should" adds two words to the 28, which makes exactly 30, the most that is taken.
        // The next row has 2 + 29 = 31 and is dropped whole, not shortened.
        QTest::newRow("30 words are taken")
            << u"we should "_qs + wordsOf(28) << QStringList{u"We should "_qs + wordsOf(28)};
        QTest::newRow("31 words are not") << u"we should "_qs + wordsOf(29) << QStringList{};
        // Raising the first letter must work beyond ASCII: "é" becomes "É". The "élan:" in front
        // is not one of the labels that are cut.
        QTest::newRow("first character of another script")
            << u"élan: we will send it"_qs << QStringList{u"Élan: we will send it"_qs};
        QTest::newRow("no cue") << u"We met. It went well."_qs << QStringList{};
    }
    void cueTasks() {
        QFETCH(QString, text);
        QFETCH(QStringList, tasks);
        QCOMPARE(extractTasks(text), tasks);
    }

    void atMostTwelveTasks() {
        QString text;
        // Each sentence has a cue and six words, so all twenty qualify and only the limit on the
        // number of tasks can drop some.
        for (int i = 1; i <= 20; ++i)
            text += u"We need to fix bug "_qs + QString::number(i) + u". "_qs;
        const QStringList tasks = extractTasks(text);
        QCOMPARE(tasks.size(), 12);
        // The first and last entries show which twelve are kept: the earliest in the text, in
        // their order.
        QCOMPARE(tasks.first(), u"We need to fix bug 1"_qs);
        QCOMPARE(tasks.last(), u"We need to fix bug 12"_qs);
    }

    void followUpMail_data() {
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<QString>("mail");
        QTest::newRow("with tasks")
            << QStringList{u"Send slides"_qs, u"Book room"_qs}
            << u"Subject: Follow-up: Weekly sync\n\nHi all,\n\nThanks for your time today. "
               "A quick recap:\n\nWe agreed.\n\nNext steps:\n- Send slides\n- Book room\n\n"
               "Best,"_qs;
        // An empty list removes the "Next steps:" heading together with its items, and just one
        // blank line stays between the recap and "Best,". The mail ends there without a line feed.
        QTest::newRow("without tasks")
            << QStringList{}
            << u"Subject: Follow-up: Weekly sync\n\nHi all,\n\nThanks for your time "
               "today. A quick recap:\n\nWe agreed.\n\nBest,"_qs;
    }
    void followUpMail() {
        QFETCH(QStringList, tasks);
        QFETCH(QString, mail);
        QCOMPARE(followUpTemplate(u"Weekly sync"_qs, u"We agreed."_qs, tasks), mail);
    }

    void keySentencesRankAndKeepTextOrder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        // Budget occurs 4 times and review twice; the filler sentences share nothing.
        const QString text = u"Weather was nice this morning. The budget needs a review. Coffee tasted "
                             "great today. Budget review happens monthly. Budget budget everywhere now."_qs;
        // The score only selects; the chosen sentences, here the second and the fifth, are then
        // put back in text order. Unlike tasks, they keep their closing period.
        QTest::newRow("two best, back in text order")
            << text << 2
            << QStringList{u"The budget needs a review."_qs, u"Budget budget everywhere now."_qs};
        // The third choice, "Budget review happens monthly.", is placed between the other two
        // because it stands there in the text, not appended as the lowest ranked.
        QTest::newRow("three best") << text << 3
                                    << QStringList{u"The budget needs a review."_qs,
                                                   u"Budget review happens monthly."_qs,
                                                   u"Budget budget everywhere now."_qs};
        // A count beyond the number of sentences returns them all, without padding or failure.
        QTest::newRow("more asked than there are")
            << u"Alpha beta gamma. Delta epsilon zeta."_qs << 5
            << QStringList{u"Alpha beta gamma."_qs, u"Delta epsilon zeta."_qs};
        // Every sentence scores the same: the first ones win.
        QTest::newRow("ties keep text order")
            << u"Red green blue. Cyan magenta yellow. Black white grey."_qs << 2
            << QStringList{u"Red green blue."_qs, u"Cyan magenta yellow."_qs};
        QTest::newRow("none asked") << text << 0 << QStringList{};
    }
    void keySentencesRankAndKeepTextOrder() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        QCOMPARE(keySentences(text, count), expected);
    }

    void chunks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("chunks");
        const QString a7000 = repeated(u"a"_qs, 7000);
        QTest::newRow("7000 characters: one piece") << a7000 << 7000 << QStringList{a7000};
        // With no line feed to cut at, the piece is filled to the limit and the single character
        // left over becomes a piece of its own.
        QTest::newRow("7001 characters without line feed: 7000 and 1")
            << a7000 + u"b"_qs << 7000 << QStringList{a7000, u"b"_qs};
        // The first seven characters are "ab\ncd\ne". The last line feed among them is the sixth,
        // so the piece ends there and keeps it. The remaining four characters fit into one piece,
        // and joining the pieces gives back the text.
        QTest::newRow("cut after the last line feed")
            << u"ab\ncd\nefgh"_qs << 7 << QStringList{u"ab\ncd\n"_qs, u"efgh"_qs};
        // The window "\nab" has its only line feed in first place, so the piece is that line feed
        // alone. The cut comes after the line feed, which is why even this piece moves the text
        // forward.
        QTest::newRow("line feed as the first character")
            << u"\nabcdef"_qs << 3 << QStringList{u"\n"_qs, u"abc"_qs, u"def"_qs};
        // The first window is "abc" and the line feed is the fourth character, so it is not seen
        // yet. It leads the next window, "\nde", and becomes a piece by itself.
        QTest::newRow("line feed right after the chunk is not inside")
            << u"abc\ndef"_qs << 3 << QStringList{u"abc"_qs, u"\n"_qs, u"def"_qs};
        // One such emoji takes two UTF-16 code units, so a piece of two has a QString size of 4.
        // Counting by size() would put only one in each piece.
        const QString emoji = u"\U0001F600"_qs;
        QTest::newRow("emoji count as one character")
            << repeated(emoji, 5) << 2 << QStringList{repeated(emoji, 2), repeated(emoji, 2), emoji};
        // The letter and its combining accent are two code points but one character as counted
        // here. Three of them with a limit of two give pieces of two and one.
        const QString accented = u"e\u0301"_qs;
        QTest::newRow("combining sequence is never split")
            << repeated(accented, 3) << 2 << QStringList{repeated(accented, 2), accented};
        // Three emoji held together by zero width joiners: eight code units, one character. With
        // the "x" it fills the limit of two exactly.
        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs;
        QTest::newRow("joined emoji is one character")
            << u"x"_qs + family + u"y"_qs << 2 << QStringList{u"x"_qs + family, u"y"_qs};
        // Empty text gives one empty piece, not an empty list.
        QTest::newRow("empty") << QString() << 7000 << QStringList{QString()};
    }
    void chunks() {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(QStringList, chunks);
        const QStringList got = noteChunks(text, size);
        QCOMPARE(got, chunks);
        // The limit is measured again in graphemes, independently of the expected lists, so a new
        // row whose expected pieces are too long fails too.
        for (const QString& chunk : got)
            QVERIFY(text::graphemeCount(chunk) <= size);
    }

    void listReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("NONE") << u"NONE"_qs << QStringList{};
        // Surrounding spaces and line breaks are skipped before the check, and neither the case
        // nor a period after the word matters.
        QTest::newRow("none after spaces and line breaks") << u"  \n none.\n"_qs << QStringList{};
        // The check looks only at how the reply begins. "Nonetheless" begins with "none", so the
        // whole reply counts as empty, including the item on its second line.
        QTest::newRow("anything starting with none") << u"Nonetheless:\n- a real item"_qs << QStringList{};
        QTest::newRow("dashes and bullets") << u"- Send slides\n* Book room\n\u2022 Call Bo"_qs
                                            << QStringList{u"Send slides"_qs, u"Book room"_qs, u"Call Bo"_qs};
        QTest::newRow("numbered with period and parenthesis")
            << u"1. Send slides\n2) Book room\n10. Call Bo"_qs
            << QStringList{u"Send slides"_qs, u"Book room"_qs, u"Call Bo"_qs};
        // Digits, periods and spaces are stripped from the end of an item as well as from its
        // start, so "chapter 12." becomes "chapter".
        QTest::newRow("trailing number and period go too")
            << u"- Review chapter 12.\n- Ship it."_qs << QStringList{u"Review chapter"_qs, u"Ship it"_qs};
        // The lone "-" is empty once its marker is stripped, and is dropped like the blank lines.
        QTest::newRow("empty and marker-only lines dropped")
            << u"- one\n\n-\n   \n- two"_qs << QStringList{u"one"_qs, u"two"_qs};
        // This reply begins with "- one", so it is not taken as empty as a whole; the "None" is
        // judged on its own line and only that line goes.
        QTest::newRow("a NONE line among items dropped")
            << u"- one\n- None\n- two"_qs << QStringList{u"one"_qs, u"two"_qs};
        QTest::newRow("tabs trimmed") << u"\t- one\t"_qs << QStringList{u"one"_qs};
        // Stripping works on the two ends only: the digits, the period and the dash inside stay
        // because other text surrounds them.
        QTest::newRow("inner text untouched")
            << u"- Ana: send v2.1 (draft) - today"_qs << QStringList{u"Ana: send v2.1 (draft) - today"_qs};
        QTest::newRow("empty reply") << QString() << QStringList{};
    }
    void listReplies() {
        QFETCH(QString, reply);
        QFETCH(QStringList, items);
        QCOMPARE(parseListReply(reply), items);
    }

    void titles_data() {
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<QString>("title");
        // The first sentence has seven words, so the limit of six cuts it before its end.
        QTest::newRow("first six words of the first sentence")
            << u"One two three four five six seven. Next."_qs << u"One two three four five six"_qs;
        QTest::newRow("no sentence end: first six words")
            << u"one two three four five six seven eight"_qs << u"one two three four five six"_qs;
        QTest::newRow("one word with a period") << u"Groceries. Milk and eggs."_qs << u"Groceries"_qs;
        // The text has no spaces, so the six-word limit cannot shorten it and only the sentence
        // end does. This full stop stays in the title, while an ASCII period is trimmed.
        QTest::newRow("CJK full stop ends the sentence and stays")
            << u"\u4ECA\u5929\u5F00\u4F1A\u3002\u660E\u5929\u4F11\u606F"_qs
            << u"\u4ECA\u5929\u5F00\u4F1A\u3002"_qs;
        QTest::newRow("full-width question mark")
            << u"\u660E\u5929\u5462\uFF1F\u8FD8\u6709"_qs << u"\u660E\u5929\u5462\uFF1F"_qs;
        QTest::newRow("line feed ends the sentence")
            << u"Shopping list\nmilk, eggs"_qs << u"Shopping list"_qs;
        // The sentence is ",Well, really?". The comma in front and the question mark behind go,
        // the inner comma stays.
        QTest::newRow("commas and marks trimmed at both ends")
            << u",Well, really? Yes."_qs << u"Well, really"_qs;
        QTest::newRow("extra spaces collapse") << u"a   b    c"_qs << u"a b c"_qs;
        // Trimming leaves nothing, and the title is then empty. QCOMPARE treats a null and an
        // empty QString as equal, so either passes.
        QTest::newRow("only punctuation") << u"?!"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void titles() {
        QFETCH(QString, cleaned);
        QFETCH(QString, title);
        QCOMPARE(plainTitle(cleaned), title);
    }
};

// This main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestWriteUpText)
#include "tst_writeuptext.moc"
