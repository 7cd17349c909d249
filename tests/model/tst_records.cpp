#include "model/RecordJson.h"
#include "model/Records.h"

#include <QTest>

using namespace talvo;

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void wordCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("words");
        QTest::newRow("empty") << QString() << 0LL;
        QTest::newRow("three spaces") << u"   "_qs << 0LL;
        QTest::newRow("padded two words") << u" one  two "_qs << 2LL;
        QTest::newRow("tab and line feed") << u"one\ttwo\nthree"_qs << 3LL;
        QTest::newRow("no-break space") << u"one\u00A0two"_qs << 2LL;
        QTest::newRow("hyphenated") << u"well-known"_qs << 1LL;
        QTest::newRow("comma joins") << u"a,b"_qs << 1LL;
        QTest::newRow("crlf") << u"a\r\nb"_qs << 2LL;
        QTest::newRow("line separators") << u"a\u2028b\u2029c\u0085d"_qs << 4LL;
        QTest::newRow("ideographic space") << u"\u4F60\u597D\u3000\u4E16\u754C"_qs << 2LL;
        // A combining mark after a space belongs to the space's character, which is a separator.
        QTest::newRow("mark on space") << u"a \u0301b"_qs << 2LL;
        QTest::newRow("mark on letter") << u"e\u0301 b"_qs << 2LL;
        QTest::newRow("emoji") << u"\U0001F44D\U0001F3FD ok"_qs << 2LL;
    }
    void wordCount() {
        QFETCH(QString, text);
        QFETCH(qint64, words);
        QCOMPARE(talvo::wordCount(text), words);
    }

    void timeLabel_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << 0.0 << u"0:00"_qs;
        QTest::newRow("59.9") << 59.9 << u"0:59"_qs;
        QTest::newRow("61") << 61.0 << u"1:01"_qs;
        QTest::newRow("65.4") << 65.4 << u"1:05"_qs;
        QTest::newRow("3599.99") << 3599.99 << u"59:59"_qs;
        QTest::newRow("3600") << 3600.0 << u"1:00:00"_qs;
        QTest::newRow("100000") << 100000.0 << u"27:46:40"_qs;
        QTest::newRow("negative") << -5.0 << u"0:00"_qs;
        QTest::newRow("nan") << qQNaN() << u"0:00"_qs;
    }
    void timeLabel() {
        QFETCH(double, seconds);
        QFETCH(QString, label);
        QCOMPARE(talvo::timeLabel(seconds), label);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
