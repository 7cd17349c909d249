/*
 * Checks how a question is answered by quoting sentences from a list of sources, from the single
 * words up to the finished answer. Tests come in pairs: a _data function fills a table, and the
 * function of the same name without the suffix runs once per row and fetches the columns by name,
 * so column and variable names must match. The rules build on each other: stop words are dropped
 * from keywords, and word matching and sentence splitting show again in the scored, numbered
 * quotes. Rows share no state, so their order is free.
 */
#include "intelligence/ExtractiveAnswer.h"

#include <QTest>

using namespace talvo;

using Sources = QList<AnswerSource>;
// Makes the list of sources a meta-type so that it can be a column of test data. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Sources)

class TestExtractiveAnswer : public QObject {
    Q_OBJECT
private slots:
    // Rows from every part of the list, and words that carry meaning, which never are stop words.
    void stopWords_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("stop");
        QTest::newRow("first of the list") << u"the"_qs << true;
        QTest::newRow("conjunction") << u"but"_qs << true;
        QTest::newRow("pronoun") << u"they"_qs << true;
        QTest::newRow("auxiliary") << u"will"_qs << true;
        QTest::newRow("filler") << u"um"_qs << true;
        QTest::newRow("agreement") << u"okay"_qs << true;
        QTest::newRow("intensifier") << u"really"_qs << true;
        QTest::newRow("last of the list") << u"not"_qs << true;
        QTest::newRow("subject") << u"meeting"_qs << false;
        QTest::newRow("decision word") << u"decided"_qs << false;
        // "why" has three letters and is no stop word, so it stays a keyword, while "what" is
        // dropped.
        QTest::newRow("question words other than what") << u"why"_qs << false;
    }
    void stopWords() {
        QFETCH(QString, word);
        QFETCH(bool, stop);
        QCOMPARE(keywordStopWords().contains(word), stop);
    }

    void keywords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // "ok" falls to the length rule, and "Q3" splits at the digit and leaves a single letter.
        // "for" is long enough with three letters, so only the stop words remove it.
        QTest::newRow("lower-cased, stop words and short words dropped")
            << u"The Budget is OK for Q3 planning"_qs << QStringList{u"budget"_qs, u"planning"_qs};
        QTest::newRow("repeats kept in order")
            << u"plan, plan and plan"_qs << QStringList{u"plan"_qs, u"plan"_qs, u"plan"_qs};
        // The "t" left over from "Don't" is too short to be kept, while "don" just reaches the
        // minimum of three.
        QTest::newRow("apostrophe and hyphen separate")
            << u"Don't stop-believing"_qs << QStringList{u"don"_qs, u"stop"_qs, u"believing"_qs};
        QTest::newRow("digits separate and never count")
            << u"abc123def 2024"_qs << QStringList{u"abc"_qs, u"def"_qs};
        // The input spells the accents as separate marks and the expected words hold composed
        // letters. The comparison is by code unit, so the result has to be composed.
        QTest::newRow("combining marks are letters")
            << u"cafe\u0301 cre\u0300me"_qs << QStringList{u"caf\u00E9"_qs, u"cr\u00E8me"_qs};
        // The first word is four code units but two characters and is dropped. The second has no
        // composed form, so it stays four code units, yet it counts as three characters and is
        // kept.
        QTest::newRow("length in characters, not code units")
            << u"e\u0301e\u0301 ab\u0301c"_qs << QStringList{u"ab\u0301c"_qs};
        QTest::newRow("other scripts")
            << u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"_qs
            << QStringList{u"\u043F\u0440\u0438\u0432\u0435\u0442"_qs, u"\u043C\u0438\u0440"_qs};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void keywords() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // The namespace is needed: inside the class the plain name finds this test function, not
        // the one under test.
        QCOMPARE(talvo::keywords(text), expected);
    }

    void sentences_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("short sentences dropped")
            << u"Hello there my friend. Yes. This is the end!"_qs
            << QStringList{u"Hello there my friend."_qs, u"This is the end!"_qs};
        QTest::newRow("trimmed at both ends")
            << u"  We start at nine.  \n  Then we eat lunch.  "_qs
            << QStringList{u"We start at nine."_qs, u"Then we eat lunch."_qs};
        QTest::newRow("line breaks end sentences")
            << u"first line has words\nsecond line has words"_qs
            << QStringList{u"first line has words"_qs, u"second line has words"_qs};
        // When every sentence is too short, the text comes back trimmed but unsplit, so a short
        // note can still be quoted.
        QTest::newRow("no long sentence: whole text")
            << u" Short. Bits. "_qs << QStringList{u"Short. Bits."_qs};
        // The list has one empty element rather than none. A caller must not take a non-empty list
        // as proof that there is text.
        QTest::newRow("blank text: one empty element") << u" \n "_qs << QStringList{QString()};
    }
    void sentences() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(talvo::sentences(text), expected);
    }

    void extractiveAnswer_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<Sources>("sources");
        QTest::addColumn<QString>("answer");
        const QString notFound = u"I couldn't find that in your library."_qs;

        QTest::newRow("question of stop words and short words has no terms")
            << u"What did you do?"_qs << Sources{{u"A"_qs, u"What did you do at the weekend?"_qs}}
            << notFound;
        // Scores follow the number of question terms found: the timeline sentence has all three,
        // the Monday one two, the sentence of source 1 one. The answer is therefore in order of
        // score, and each quote keeps the number of its own source.
        QTest::newRow("two of source 2 and one of source 1, by score")
            << u"budget review timeline"_qs
            << Sources{{u"A"_qs, u"The budget is fine for now."_qs},
                       {u"B"_qs,
                        u"The budget review is on Monday. Budget review timeline was agreed today."_qs}}
            << u"Budget review timeline was agreed today. [2] The budget review is on Monday. [2] "
               u"The budget is fine for now. [1]"_qs;
        QTest::newRow("equal scores keep the earlier source first")
            << u"budget"_qs
            << Sources{{u"A"_qs, u"We discussed the budget today."_qs},
                       {u"B"_qs, u"The budget needs more work."_qs}}
            << u"We discussed the budget today. [1] The budget needs more work. [2]"_qs;
        QTest::newRow("equal scores keep sentence order within a source")
            << u"budget"_qs << Sources{{u"A"_qs, u"First budget line here. Second budget line here."_qs}}
            << u"First budget line here. [1] Second budget line here. [1]"_qs;
        QTest::newRow("text without a 3-word sentence is one passage")
            << u"budget"_qs << Sources{{u"A"_qs, u"Budget, yes"_qs}} << u"Budget, yes [1]"_qs;
        QTest::newRow("a sentence with every term scores highest")
            << u"alpha beta"_qs
            << Sources{{u"A"_qs, u"Only alpha appears here."_qs},
                       {u"B"_qs, u"Both alpha and beta appear."_qs}}
            << u"Both alpha and beta appear. [2] Only alpha appears here. [1]"_qs;
        // Counting occurrences would give the first sentence 3 and the second 2 and turn the order
        // round. Counting distinct terms gives 1 and 2.
        QTest::newRow("repeats in the sentence count once")
            << u"alpha beta"_qs
            << Sources{{u"A"_qs, u"Alpha alpha alpha again."_qs}, {u"B"_qs, u"Then alpha with beta."_qs}}
            << u"Then alpha with beta. [2] Alpha alpha alpha again. [1]"_qs;
        QTest::newRow("titles are not searched")
            << u"budget"_qs << Sources{{u"Budget"_qs, u"Nothing relevant is here."_qs}} << notFound;
        QTest::newRow("at most three sentences")
            << u"plan"_qs
            << Sources{{u"A"_qs,
                        u"One plan is here. Two plan is here. Three plan is here. Four plan is here."_qs}}
            << u"One plan is here. [1] Two plan is here. [1] Three plan is here. [1]"_qs;
        // The copy in the second source differs in case and spacing and still counts as a repeat,
        // so the comparison must ignore both.
        QTest::newRow("a repeated sentence is quoted once, by its first source")
            << u"budget report"_qs
            << Sources{{u"A"_qs, u"Anna sends the budget report. Anna sends the budget report."_qs},
                       {u"B"_qs, u"anna sends the  budget report. The budget is late."_qs}}
            << u"Anna sends the budget report. [1] The budget is late. [2]"_qs;
        // Repeats have to go before the cut to three. Cutting first would keep One, One and Two,
        // and leave only two quotes.
        QTest::newRow("repeats leave room for a third sentence")
            << u"plan"_qs
            << Sources{{u"A"_qs, u"One plan is here. One plan is here. Two plan is here. Three plan is here."_qs}}
            << u"One plan is here. [1] Two plan is here. [1] Three plan is here. [1]"_qs;
        // Ten sources without a match come first, so the number is the place in the whole list,
        // not among the matches. The quoted text has two words and is taken whole.
        QTest::newRow("numbers past nine")
            << u"plan"_qs
            << Sources(10, {u"T"_qs, u"Nothing at all."_qs}) + Sources{{u"K"_qs, u"the plan"_qs}}
            << u"the plan [11]"_qs;
        QTest::newRow("no sources") << u"budget"_qs << Sources{} << notFound;
        QTest::newRow("empty question")
            << QString() << Sources{{u"A"_qs, u"Budget is here now."_qs}} << notFound;
    }
    void extractiveAnswer() {
        QFETCH(QString, question);
        QFETCH(Sources, sources);
        QFETCH(QString, answer);
        QCOMPARE(talvo::extractiveAnswer(question, sources), answer);
    }
};

// Runs the tests with a QCoreApplication, without a GUI. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestExtractiveAnswer)
#include "tst_extractiveanswer.moc"
