// The one segmenter for user-perceived characters: the cursor must find exactly the boundaries Qt's
// segmenter finds over the whole text, whichever stretches it hands to Qt and whichever it steps over.

#include "model/TextUnits.h"

#include <QTest>
#include <QTextBoundaryFinder>

using namespace talvo;

namespace {

// Collects the end of each character until the cursor answers -1. The start of the text is not
// among them, so the list is as long as the number of characters.
QList<qsizetype> cursorBoundaries(const QString& text) {
    QList<qsizetype> out;
    text::GraphemeCursor cursor(text);
    for (qsizetype b; (b = cursor.next()) != -1;)
        out << b;
    return out;
}

QList<qsizetype> wholeTextBoundaries(const QString& text) {
    QList<qsizetype> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype b; (b = finder.toNextBoundary()) != -1;) {
        // Leaves out position 0, so that both lists hold only the ends of characters and can be
        // compared directly.
        if (b > 0)
            out << b;
    }
    return out;
}

} // namespace

class TestTextUnits : public QObject {
    Q_OBJECT
private slots:
    // Positions are counted in UTF-16 units and the second column in characters, so an emoji
    // outside the basic plane takes two positions or more but counts once.
    void cursorMatchesWholeTextSegmentation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("characters");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("ascii") << u"ab c"_qs << qsizetype(4);
        QTest::newRow("latin-1 letters") << u"caf\u00E9"_qs << qsizetype(4);
        QTest::newRow("mark after a simple base") << u"ae\u0301b"_qs << qsizetype(3);
        QTest::newRow("mark first") << u"\u0301ab"_qs << qsizetype(3);
        QTest::newRow("two marks at the end") << u"xe\u0301\u0308"_qs << qsizetype(2);
        // The pair of carriage return and line feed is one character and the lone return at the
        // end another: a, pair, b, return.
        QTest::newRow("cr lf") << u"a\r\nb\r"_qs << qsizetype(4);
        QTest::newRow("skin tone") << u"a\U0001F44D\U0001F3FDb"_qs << qsizetype(3);
        // Flags are pairs of indicator letters. Five letters make two flags and one left over.
        QTest::newRow("flags pair up") << u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EB"_qs << qsizetype(3);
        // The joiners bind three people into one character, and the exclamation mark is the
        // second.
        QTest::newRow("zwj family") << u"\U0001F468\u200D\U0001F469\u200D\U0001F467!"_qs << qsizetype(2);
        // U+00A9 is a pictograph below U+0300: the joiner binds the one after it.
        QTest::newRow("zwj after a simple pictograph") << u"a\u00A9\u200D\u00A9b"_qs << qsizetype(3);
        QTest::newRow("hangul jamo") << u"\u1100\u1161\u11A8 \uAC00"_qs << qsizetype(3);
        // A prepended mark takes the simple letter after it.
        QTest::newRow("prepend") << u"a\u0600bc"_qs << qsizetype(3);
        // A conjunct reads as one letter.
        QTest::newRow("devanagari conjunct") << u"\u0915\u094D\u0937 x"_qs << qsizetype(3);
        QTest::newRow("lone surrogate") << (u"a"_qs + QChar(0xD800) + u"b"_qs) << qsizetype(3);
        QTest::newRow("cjk longer than the cursor's buffer") << QString(300, QChar(0x4F60)) + u"."_qs
                                                            << qsizetype(301);
    }
    void cursorMatchesWholeTextSegmentation() {
        QFETCH(QString, text);
        QFETCH(qsizetype, characters);
        const QList<qsizetype> boundaries = cursorBoundaries(text);
        // Qt's result over the whole text is the reference. The fixed count below guards against
        // both lists being wrong in the same way.
        QCOMPARE(boundaries, wholeTextBoundaries(text));
        QCOMPARE(boundaries.size(), characters);
        QCOMPARE(text::graphemeCount(text), characters);
        // Asking for the index after n characters must give the nth boundary, here for each n from
        // 1 to the last.
        for (qsizetype i = 0; i < boundaries.size(); ++i)
            QCOMPARE(text::graphemeIndex(text, i + 1), boundaries[i]);
    }

    void indexBeyondTheEnd() {
        QCOMPARE(text::graphemeIndex(u"e\u0301"_qs, 0), qsizetype(0));
        QCOMPARE(text::graphemeIndex(u"e\u0301"_qs, 1), qsizetype(2));
        // Only two characters exist, so asking for five stops at the text's length of 3 units.
        QCOMPARE(text::graphemeIndex(u"e\u0301x"_qs, 5), qsizetype(3));
        // Two characters are three units here, because the first letter carries a mark.
        QCOMPARE(text::leftGraphemes(u"e\u0301xy"_qs, 2), u"e\u0301x"_qs);
    }

    // Long prose is edited whole; past the bound, or with a run without a space past its own, it is not.
    void tooLongToEdit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tooLong");
        const QString prose = u"We agreed on the dates. "_qs.repeated(5000); // 120,000
        QTest::newRow("empty") << QString() << false;
        // The bound itself is still allowed; one unit more is too long.
        QTest::newRow("prose of 100,000") << prose.left(100000) << false;
        QTest::newRow("prose of 100,001") << prose.left(100001) << true;
        QTest::newRow("run of 20,000") << u"a "_qs + QString(20000, u'w') + u" b"_qs << false;
        QTest::newRow("run of 20,001 at the end") << u"a "_qs + QString(20001, u'w') << true;
        // A line break ends a run, so neither half passes 20,000 although the text is 40,001 long.
        QTest::newRow("runs of 20,000 split by a line break")
            << QString(20000, u'w') + u'\n' + QString(20000, u'w') << false;
        // A no-break space does not end a run: 10,000 + 1 + 10,000 gives 20,001, one past the
        // limit.
        QTest::newRow("run of 20,001 with a no-break space")
            << QString(10000, u'w') + QChar(0xA0) + QString(10000, u'w') << true;
    }
    void tooLongToEdit() {
        QFETCH(QString, text);
        QFETCH(bool, tooLong);
        QCOMPARE(text::tooLongToEdit(text), tooLong);
    }
};

QTEST_GUILESS_MAIN(TestTextUnits)
#include "tst_textunits.moc"
