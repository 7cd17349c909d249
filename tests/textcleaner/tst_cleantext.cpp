// The clean-text driver, run as a separate program the way scripts use it.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// Starts the built clean-text program for each row, feeds it the row's line and a known good one,
// and compares the JSON that comes back. linesInLinesOut_data supplies the line, the one key the
// reply must have and the expected value; linesInLinesOut reads that value in a way that depends
// on the key. The run helper does the process work and returns the output as lines. Since a fresh
// process serves each row, no row can affect another.
class TestCleanText : public QObject {
    Q_OBJECT
private slots:
    void linesInLinesOut_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // the text, or a piece of the error

        // "um" is dropped and "comma" becomes a mark, while the spoken "period" leaves no full
        // stop at the end of this chat message.
        QTest::newRow("options by name")
            << QByteArray(R"({"text":"um hello comma see you soon period","removeFillers":true,)"
                          R"("spokenPunctuation":true,"category":"chat","language":"en"})")
            << u"text"_qs << u"Hello, see you soon"_qs;
        // Without options "um" and "comma" stay as words; the capital at the start comes
        // regardless.
        QTest::newRow("defaults are off")
            << QByteArray(R"({"text":"um hello comma"})") << u"text"_qs << u"Um hello comma"_qs;
        // The "$1" of the snippet must arrive as written and not be taken for a capture group.
        QTest::newRow("vocabulary")
            << QByteArray(R"({"text":"run cube control on my sig","language":"en",)"
                          R"("dictionary":[{"heard":"cube control","written":"kubectl"}],)"
                          R"("snippets":[{"trigger":"my sig","text":"prod $1"}],"knownWords":["run"]})")
            << u"text"_qs << u"Run kubectl on prod $1"_qs;
        QTest::newRow("hunspell") << QByteArray(R"({"text":"ok","useHunspell":true})") << u"text"_qs
                                  << u"Ok"_qs;
        // "cooper nets" sounds like the written form, but the system checker knows both words.
        QTest::newRow("hunspell keeps real words")
            << QByteArray(R"({"text":"cooper nets","language":"en",)"
                          R"("dictionary":[{"heard":"","written":"Kubernetes"}],"useHunspell":true})")
            << u"text"_qs << u"Cooper nets"_qs;
        QTest::newRow("numbers")
            << QByteArray(R"({"text":"twelve thousand people at three thirty","numbersAsFigures":true,)"
                          R"("language":"en"})")
            << u"text"_qs << u"12,000 people at 3:30"_qs;
        QTest::newRow("language pack")
            << QByteArray(
                   R"({"text":"えーと、明日行きますまる","removeFillers":true,"spokenPunctuation":true,)"
                   R"("language":"ja"})")
            << u"text"_qs << u"明日行きます。"_qs;
        // "heard" is empty, so the match can only come from the sound of the written form. The
        // next row differs by its known words, which block the correction.
        QTest::newRow("dictionary by sound")
            << QByteArray(R"({"text":"deploy to cooper nettys","language":"en",)"
                          R"("dictionary":[{"heard":"","written":"Kubernetes"}]})")
            << u"text"_qs << u"Deploy to Kubernetes"_qs;
        QTest::newRow("known words are not corrected")
            << QByteArray(
                   R"({"text":"cooper nettys","language":"en",)"
                   R"("dictionary":[{"heard":"","written":"Kubernetes"}],"knownWords":["cooper","nettys"]})")
            << u"text"_qs << u"Cooper nettys"_qs;
        QTest::newRow("snippet by sound")
            << QByteArray(R"({"text":"my dress","snippets":[{"trigger":"my address","text":"1 Main St"}]})")
            << u"text"_qs << u"1 Main St"_qs;
        QTest::newRow("pack of a code")
            << QByteArray(R"({"languagePack":"de"})") << u"languagePack"_qs << u"neuer absatz"_qs;
        // The null value stands for a JSON null in the reply: an unknown code is an answer, not an
        // error.
        QTest::newRow("no pack for a region")
            << QByteArray(R"({"languagePack":"en-GB"})") << u"languagePack"_qs << QString();
        QTest::newRow("pack asked with text")
            << QByteArray(R"({"languagePack":"de","text":"a"})") << u"error"_qs << u"alone"_qs;
        QTest::newRow("pack code not a string")
            << QByteArray(R"({"languagePack":1})") << u"error"_qs << u"\"languagePack\""_qs;
        QTest::newRow("not json") << QByteArray("hello") << u"error"_qs << u"not JSON"_qs;
        QTest::newRow("not an object") << QByteArray("[1]") << u"error"_qs << u"not a JSON object"_qs;
        QTest::newRow("empty line") << QByteArray("") << u"error"_qs << u"not JSON"_qs;
        QTest::newRow("text missing") << QByteArray(R"({"language":"en"})") << u"error"_qs << u"\"text\""_qs;
        QTest::newRow("wrong type") << QByteArray(R"({"text":"a","removeFillers":1})") << u"error"_qs
                                    << u"\"removeFillers\""_qs;
        // Category names are case-sensitive: "Email" is not "email".
        QTest::newRow("unknown category")
            << QByteArray(R"({"text":"a","category":"Email"})") << u"error"_qs << u"\"category\""_qs;
        QTest::newRow("unknown field")
            << QByteArray(R"({"text":"a","removeFiller":true})") << u"error"_qs << u"\"removeFiller\""_qs;
        // The message must name the list as well as the missing field.
        QTest::newRow("bad snippet") << QByteArray(R"({"text":"a","snippets":[{"trigger":"x"}]})")
                                     << u"error"_qs << u"snippets: \"text\""_qs;
        // An empty "knownWords" list still counts as given, so the two clash.
        QTest::newRow("both word tests") << QByteArray(R"({"text":"a","knownWords":[],"useHunspell":true})")
                                         << u"error"_qs << u"exclude each other"_qs;
    }
    void linesInLinesOut() {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Every case is followed by a good line: the driver must go on after an error.
        const QList<QByteArray> out = run(line + "\n" + R"({"text":"after"})" + "\n");
        // Must come before the indexing below: if the program does not start, the list is empty
        // and the test stops here.
        QCOMPARE(out.size(), 2);
        const QJsonObject reply = QJsonDocument::fromJson(out[0]).object();
        // Comparing the whole key list also proves that no second field came along, such as a text
        // beside an error.
        QCOMPARE(reply.keys(), QStringList{key});
        // A text must match exactly. For a pack, null is expected where the row has no value,
        // otherwise the first spoken punctuation form is compared. For an error a piece is enough,
        // since part of the message comes from Qt.
        if (key == u"text")
            QCOMPARE(reply.value(key).toString(), value);
        else if (key == u"languagePack" && value.isNull())
            QVERIFY(reply.value(key).isNull());
        else if (key == u"languagePack")
            QCOMPARE(reply.value(key)[u"punctuation"_qs][0][0].toString(), value);
        else
            QVERIFY2(reply.value(key).toString().contains(value), qPrintable(reply.value(key).toString()));
        QCOMPARE(QJsonDocument::fromJson(out[1]).object().value(u"text"_qs).toString(), u"After"_qs);
    }

private:
    static QList<QByteArray> run(const QByteArray& input) {
        QProcess process;
        // The macro must be a string literal, as it is joined to the path at compile time.
        process.start(QStringLiteral(TALVO_BINARY_DIR "/bin/clean-text"), {});
        if (!process.waitForStarted())
            return {};
        process.write(input);
        // Closing the channel gives the driver its end of input; without it the read loop would
        // wait for more lines and the process would not exit.
        process.closeWriteChannel();
        process.waitForFinished();
        QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        // Each answer ends with a line break, so splitting "a\nb\n" gives "a", "b" and an empty
        // piece. Just that last piece is dropped; an empty line in between would still count.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

// Runs without a GUI. The moc include below is needed because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(TestCleanText)
#include "tst_cleantext.moc"
