// Spoken English numbers written as figures.

#include "textcleaner/TextCleaner.h"
#include "textcleaner/TextCleanerPasses.h"

#include <QTest>

using namespace talvo;
using namespace talvo::TextCleaner;

// Checks the number pass from the inside out. parseNumberWords turns a list of words into one
// value, numberWordsToFigures writes a phrase as a number, a time or a string of digits, and
// convertNumbers finds such phrases in running text and also handles percent and dollars. The last
// test goes through clean, to show when the pass runs at all. Each _data function supplies the
// rows for the test of the same name.
class TestNumberWords : public QObject {
    Q_OBJECT
private slots:
    void parseNumberWords_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<qint64>("value"); // -1: no number

        QTest::newRow("tens and unit") << u"twenty one"_qs << qint64(21);
        // "and" adds nothing to the value: 100 + 5.
        QTest::newRow("and inside") << u"one hundred and five"_qs << qint64(105);
        // 2 × 1000, then 20 + 4 on top.
        QTest::newRow("year") << u"two thousand twenty four"_qs << qint64(2024);
        // Scales multiply what stands before them: 5 × 100 × 1000.
        QTest::newRow("hundred thousands") << u"five hundred thousand"_qs << qint64(500000);
        // A scale with nothing before it counts as one of it. The text pass still leaves a lone
        // "hundred" as a word, see convertNumbers_data.
        QTest::newRow("scale alone") << u"hundred"_qs << qint64(100);
        QTest::newRow("one before a scale") << u"one million"_qs << qint64(1000000);
        // 9 × 10^9 + 999 × 10^6, more than 32 bits hold.
        QTest::newRow("billions") << u"nine billion nine hundred ninety nine million"_qs
                                  << qint64(9999000000);
        // Two units do not add up to 3; the phrase is left for the digit string reading.
        QTest::newRow("two units") << u"one two"_qs << qint64(-1);
        QTest::newRow("two tens") << u"twenty thirty"_qs << qint64(-1);
        QTest::newRow("teen after tens") << u"twenty ten"_qs << qint64(-1);
        // After tens a unit from one to nine may follow. Zero would not change the sum but is
        // refused all the same.
        QTest::newRow("zero after tens") << u"twenty zero"_qs << qint64(-1);
        QTest::newRow("tens after teen") << u"nineteen ninety"_qs << qint64(-1);
        QTest::newRow("unit after and after unit") << u"three and thirty"_qs << qint64(-1);
        QTest::newRow("not a number word") << u"twenty cats"_qs << qint64(-1);
        // 10^20 leaves 64 bits: no number rather than a wrapped one.
        QTest::newRow("overflow") << u"one hundred hundred hundred hundred hundred hundred hundred hundred "
                                     u"hundred hundred"_qs
                                  << qint64(-1);
        // 9 × 100^9 is 9 × 10^18, just under the 64-bit limit of about 9.22 × 10^18, so the
        // overflow check must not strike too early.
        QTest::newRow("largest chain that fits")
            << u"nine hundred hundred hundred hundred hundred hundred hundred hundred hundred"_qs
            << qint64(9000000000000000000);
    }
    void parseNumberWords() {
        QFETCH(QString, words);
        QFETCH(qint64, value);
        const std::optional<qint64> parsed = TextCleaner::parseNumberWords(words.split(u' '));
        // -1 can stand for "no number" because no row expects a negative value.
        QCOMPARE(parsed.value_or(-1), value);
    }

    void numberWordsToFigures_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("figures"); // null: nothing

        // Four digits stay without a separator; grouping starts at 10,000.
        QTest::newRow("plain up to 9999") << u"nine thousand nine hundred ninety nine"_qs << u"9999"_qs;
        QTest::newRow("grouped above 9999") << u"twelve thousand"_qs << u"12,000"_qs;
        QTest::newRow("millions grouped") << u"one million two hundred thousand"_qs << u"1,200,000"_qs;
        // Not one number, since tens cannot follow a unit, so it is read as hour 3 and minute 30.
        QTest::newRow("time") << u"three thirty"_qs << u"3:30"_qs;
        QTest::newRow("time with compound minutes") << u"seven forty five"_qs << u"7:45"_qs;
        // Twelve is the last hour accepted; thirteen fails below.
        QTest::newRow("time at twelve") << u"twelve fifteen"_qs << u"12:15"_qs;
        // 5 is too small for spoken minutes, so the phrase falls through to the digit string: 3
        // and 5 give "35".
        QTest::newRow("time needs minutes from ten") << u"three five"_qs << u"35"_qs;
        QTest::newRow("no time after thirteen") << u"thirteen fifteen"_qs << QString();
        QTest::newRow("digit string") << u"four one five"_qs << u"415"_qs;
        // The result is text and not a value, otherwise the leading zeros would be lost and 7
        // remain.
        QTest::newRow("digit string keeps zeros") << u"zero zero seven"_qs << u"007"_qs;
        // Eleven is not a single digit, and three numbers make no time.
        QTest::newRow("no digit string with a teen") << u"one two eleven"_qs << QString();
        QTest::newRow("two tens are nothing") << u"twenty twenty"_qs << QString();
        // "and" joins the parts of one number; two numbers with "and" are no time and no digits.
        QTest::newRow("one and two stays words") << u"one and two"_qs << QString();
        // Without the "and" this would be 3:30.
        QTest::newRow("three and thirty is no time") << u"three and thirty"_qs << QString();
    }
    void numberWordsToFigures() {
        QFETCH(QString, words);
        QFETCH(QString, figures);
        const std::optional<QString> result = TextCleaner::numberWordsToFigures(words.split(u' '));
        // A missing result becomes a null string here, and QString treats null and empty as equal.
        // The check of has_value() below tells "nothing" from an empty result.
        QCOMPARE(result.value_or(QString()), figures);
        QCOMPARE(result.has_value(), !figures.isNull());
    }

    void convertNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("in a sentence") << u"I have twenty five cats"_qs << u"I have 25 cats"_qs;
        QTest::newRow("any case") << u"Twenty Five"_qs << u"25"_qs;
        // A hyphen joins number words just as a blank does.
        QTest::newRow("hyphenated") << u"twenty-five years"_qs << u"25 years"_qs;
        // A single word below ten stays a word; ten is the first to become a figure.
        QTest::newRow("five alone") << u"five"_qs << u"five"_qs;
        QTest::newRow("zero alone") << u"zero"_qs << u"zero"_qs;
        QTest::newRow("nine alone") << u"nine"_qs << u"nine"_qs;
        QTest::newRow("ten alone") << u"ten"_qs << u"10"_qs;
        QTest::newRow("twelve alone") << u"twelve"_qs << u"12"_qs;
        QTest::newRow("twenty alone") << u"twenty"_qs << u"20"_qs;
        QTest::newRow("grouped") << u"twelve thousand people"_qs << u"12,000 people"_qs;
        QTest::newRow("no separator up to 9999")
            << u"nine thousand nine hundred ninety nine"_qs << u"9999"_qs;
        QTest::newRow("millions") << u"one million two hundred thousand"_qs << u"1,200,000"_qs;
        QTest::newRow("and inside a number") << u"two thousand and twenty four"_qs << u"2024"_qs;
        // An "and" at the end of a run belongs to the sentence and is given back to it.
        QTest::newRow("trailing and stays") << u"twenty one and"_qs << u"21 and"_qs;
        QTest::newRow("one and two stays words") << u"I need one and two"_qs << u"I need one and two"_qs;
        QTest::newRow("digit run") << u"one two three"_qs << u"123"_qs;
        // Each comma ends the run, which leaves three single words below ten, unlike the row
        // above.
        QTest::newRow("commas end runs") << u"one, two, three"_qs << u"one, two, three"_qs;
        // "twenty" is converted alone, and "five" stays as a single small number. Joining them
        // would swallow the line break.
        QTest::newRow("line break ends a run") << u"twenty\nfive"_qs << u"20\nfive"_qs;
        QTest::newRow("two blanks still join") << u"twenty  five"_qs << u"25"_qs;
        QTest::newRow("time") << u"eleven twelve"_qs << u"11:12"_qs;
        QTest::newRow("not a time") << u"thirteen fifteen"_qs << u"thirteen fifteen"_qs;
        QTest::newRow("two tens stay") << u"twenty twenty"_qs << u"twenty twenty"_qs;
        // "a" is no number word, so "hundred" stands alone and stays; with "one" before it the
        // figure is written.
        QTest::newRow("a hundred") << u"a hundred"_qs << u"a hundred"_qs;
        QTest::newRow("hundred") << u"hundred"_qs << u"hundred"_qs;
        QTest::newRow("hundred people") << u"hundred people"_qs << u"hundred people"_qs;
        QTest::newRow("one hundred") << u"one hundred"_qs << u"100"_qs;
        QTest::newRow("and never starts a run") << u"rock and roll"_qs << u"rock and roll"_qs;
        // 19 and 99 form neither a number nor a time. The whole phrase then stays, since
        // converting its parts would give "19 99".
        QTest::newRow("rejected phrase not taken apart")
            << u"in nineteen ninety nine"_qs << u"in nineteen ninety nine"_qs;
        // Both words end in a number word, "one" and "ten", so matches need word boundaries.
        QTest::newRow("number words inside other words") << u"someone often"_qs << u"someone often"_qs;
        QTest::newRow("overflow keeps the text")
            << u"one hundred hundred hundred hundred hundred hundred hundred hundred hundred hundred"_qs
            << u"one hundred hundred hundred hundred hundred hundred hundred hundred hundred hundred"_qs;
        QTest::newRow("percent") << u"fifty percent"_qs << u"50%"_qs;
        // The number is still converted; it is the sign that depends on the lower-case word.
        QTest::newRow("percent lower case only") << u"fifty Percent"_qs << u"50 Percent"_qs;
        QTest::newRow("dollars") << u"twenty dollars"_qs << u"$20"_qs;
        // The dollar rule also takes figures that were already in the text, and ignores case.
        QTest::newRow("dollars any case on written figures") << u"20 Dollars"_qs << u"$20"_qs;
        QTest::newRow("grouped dollars") << u"1,500 dollars"_qs << u"$1,500"_qs;
        // "one" stays a word, so there is no figure for the dollar sign to go with.
        QTest::newRow("one dollar") << u"it costs one dollar"_qs << u"it costs one dollar"_qs;
        // This "and" stands between ordinary words and does not join 25 and 30.
        QTest::newRow("several phrases")
            << u"twenty five cats and thirty dogs at three thirty"_qs << u"25 cats and 30 dogs at 3:30"_qs;
    }
    void convertNumbers() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::convertNumbers(text), expected);
    }

    // The number pass runs for English only and only when switched on; percent and dollars are part of it.
    void onlyEnglishWithTheSwitch_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("numbersAsFigures");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en on") << u"en"_qs << true << u"25 cats, 50% and $20"_qs;
        QTest::newRow("en off") << u"en"_qs << false << u"Twenty five cats, 50 percent and 20 dollars"_qs;
        QTest::newRow("de on") << u"de"_qs << true << u"Twenty five cats, 50 percent and 20 dollars"_qs;
        // The language is compared exactly: "en-US" does not count as "en" here.
        QTest::newRow("en-US on") << u"en-US"_qs << true << u"Twenty five cats, 50 percent and 20 dollars"_qs;
    }
    void onlyEnglishWithTheSwitch() {
        QFETCH(QString, language);
        QFETCH(bool, numbersAsFigures);
        QFETCH(QString, expected);
        Options options;
        options.language = language;
        options.numbersAsFigures = numbersAsFigures;
        // The sentence mixes words and figures, so the rows with the pass off show that "50
        // percent" and "20 dollars" stay too. The capital at the start comes from clean and not
        // from the number pass.
        QCOMPARE(TextCleaner::clean(u"twenty five cats, 50 percent and 20 dollars"_qs, options), expected);
    }
};

QTEST_GUILESS_MAIN(TestNumberWords)
#include "tst_numberwords.moc"
