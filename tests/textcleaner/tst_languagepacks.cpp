// Spoken commands and fillers of the languages other than English.

#include "textcleaner/TextCleaner.h"
#include "textcleaner/TextCleanerPasses.h"

#include <QTest>

using namespace talvo;
using namespace talvo::TextCleaner;

// Checks the language tables and the two passes that work from them, applyPackPunctuation and
// stripPackFillers. Each _data function supplies the rows for the test of the same name. The pass
// tests look up a pack by its code and call the pass directly instead of going through clean, so
// the expected texts show the blanks and lower-case starts that the pass itself leaves. The last
// two tests bring their own small lists to check the passes apart from any language.
class TestLanguagePacks : public QObject {
    Q_OBJECT
private slots:
    void languagePack_data() {
        QTest::addColumn<QString>("code");
        // The counts notice an entry added or lost; whoever changes a table has to change its row
        // here too.
        QTest::addColumn<int>("fillers");
        QTest::addColumn<int>("punctuation");
        QTest::addColumn<QStringList>("deletePhrases");
        QTest::addColumn<bool>("unspaced");
        // The first spoken form and the last symbol pin both ends of the list, because its order
        // matters.
        QTest::addColumn<QString>("firstSpoken");
        QTest::addColumn<QString>("lastSymbol");

        QTest::newRow("es") << u"es"_qs << 5 << 17
                            << QStringList{u"borra eso"_qs, u"bórralo"_qs, u"elimina eso"_qs} << false
                            << u"nuevo párrafo"_qs << u","_qs;
        QTest::newRow("fr") << u"fr"_qs << 5 << 15
                            << QStringList{u"efface ça"_qs, u"annule ça"_qs, u"supprime ça"_qs} << false
                            << u"nouveau paragraphe"_qs << u","_qs;
        QTest::newRow("de") << u"de"_qs << 5 << 11 << QStringList{u"lösch das"_qs, u"streich das"_qs} << false
                            << u"neuer absatz"_qs << u"."_qs;
        // The longer "cancella questo" stands before "cancella", which is its beginning.
        QTest::newRow("it") << u"it"_qs << 4 << 11 << QStringList{u"cancella questo"_qs, u"cancella"_qs}
                            << false << u"nuovo paragrafo"_qs << u","_qs;
        QTest::newRow("pt") << u"pt"_qs << 4 << 11 << QStringList{u"apaga isso"_qs, u"apague isso"_qs}
                            << false << u"novo parágrafo"_qs << u","_qs;
        QTest::newRow("nl") << u"nl"_qs << 3 << 8 << QStringList{u"wis dat"_qs, u"verwijder dat"_qs} << false
                            << u"nieuwe alinea"_qs << u"."_qs;
        // One pack holds both simplified and traditional forms.
        QTest::newRow("zh") << u"zh"_qs << 4 << 24
                            << QStringList{u"删掉这句"_qs, u"刪掉這句"_qs, u"删除这句"_qs} << true
                            << u"新段落"_qs << u"\u300D"_qs;
        QTest::newRow("yue") << u"yue"_qs << 3 << 10 << QStringList{u"刪咗佢"_qs, u"刪掉這句"_qs} << true
                             << u"新段落"_qs << u"\u2026\u2026"_qs;
        QTest::newRow("ja") << u"ja"_qs << 6 << 15 << QStringList{u"今のなし"_qs, u"取り消し"_qs} << true
                            << u"新しい段落"_qs << u"\u2026"_qs;
        // Korean puts blanks between words, so unlike Chinese and Japanese it is not marked as
        // unspaced.
        QTest::newRow("ko") << u"ko"_qs << 4 << 9 << QStringList{u"방금 거 지워"_qs, u"지워 줘"_qs} << false
                            << u"새 문단"_qs << u";"_qs;
        QTest::newRow("hi") << u"hi"_qs << 6 << 15
                            << QStringList{u"इसे हटाओ"_qs, u"मिटाओ"_qs, u"scratch that"_qs} << false
                            << u"नया पैराग्राफ"_qs << u","_qs;
    }
    void languagePack() {
        QFETCH(QString, code);
        QFETCH(int, fillers);
        QFETCH(int, punctuation);
        QFETCH(QStringList, deletePhrases);
        QFETCH(bool, unspaced);
        QFETCH(QString, firstSpoken);
        QFETCH(QString, lastSymbol);
        const std::optional<LanguagePack> pack = TextCleaner::languagePack(code);
        // A failed check leaves the function, so the lines below never touch an empty optional.
        QVERIFY(pack);
        QCOMPARE(pack->fillers.size(), fillers);
        QCOMPARE(pack->punctuation.size(), punctuation);
        QCOMPARE(pack->deletePhrases, deletePhrases);
        QCOMPARE(pack->unspacedScript, unspaced);
        // front() and back() need a filled list; the size check above has already stopped the test
        // if it is not, as the rows expect at least eight entries.
        QCOMPARE(pack->punctuation.front().first, firstSpoken);
        QCOMPARE(pack->punctuation.back().second, lastSymbol);
        // Where forms match anywhere, a longer form stands before every shorter one found inside it.
        if (unspaced) {
            // Compares each form with those after it and fails if a later one contains an earlier
            // one. With かぎかっこ before かぎかっことじ, the closing command would turn into an opening
            // bracket followed by とじ.
            for (qsizetype i = 0; i < pack->punctuation.size(); ++i)
                for (qsizetype j = i + 1; j < pack->punctuation.size(); ++j)
                    QVERIFY2(!pack->punctuation[j].first.contains(pack->punctuation[i].first),
                             qPrintable(pack->punctuation[j].first));
        }
    }

    void noPack_data() {
        QTest::addColumn<QString>("code");
        // Codes must match exactly: "zh-Hans", "ES" and "ja " do not fall back to zh, es and ja.
        // The codes are plain ASCII, so each can also name its row.
        for (const char* code : {"en", "en-GB", "zh-Hans", "ES", "", "xx", "ja "})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void noPack() {
        QFETCH(QString, code);
        QVERIFY(!TextCleaner::languagePack(code));
    }

    // The pack's punctuation pass alone.
    void applyPackPunctuation_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // The blank before a closing mark goes, the one after it stays.
        QTest::newRow("es comma") << u"es"_qs << u"hola coma qué tal"_qs << u"hola, qué tal"_qs;
        // "coma" is also a form of its own; if it were tried first, the result would be "punto
        // y,".
        QTest::newRow("es longer form first") << u"es"_qs << u"punto y coma"_qs << u";"_qs;
        // For an opening mark it is the blank after it that goes. The one before it stands in the
        // result even at the start of the text.
        QTest::newRow("es opening mark swallows blanks after it")
            << u"es"_qs << u"abrir interrogación qué tal cerrar interrogación"_qs << u" \u00BFqué tal?"_qs;
        // The symbol brings its own line breaks, and the blank after the command is left in place.
        QTest::newRow("es paragraph with full stop")
            << u"es"_qs << u"fin punto y aparte nuevo"_qs << u"fin.\n\n nuevo"_qs;
        // The word begins with the letters of "coma", so a match without a word boundary would
        // break it.
        QTest::newRow("es comma glued to a letter is a word") << u"es"_qs << u"comadre"_qs << u"comadre"_qs;
        // Here the blank after the opening mark and the one before the closing mark are kept.
        QTest::newRow("fr guillemets keep blanks inside")
            << u"fr"_qs << u"ouvrez les guillemets bonjour fermez les guillemets"_qs
            << u" \u00AB bonjour \u00BB"_qs;
        QTest::newRow("fr curly apostrophe")
            << u"fr"_qs << u"vraiment point d\u2019interrogation"_qs << u"vraiment?"_qs;
        QTest::newRow("de any case") << u"de"_qs << u"Hallo Komma wie geht's Fragezeichen"_qs
                                     << u"Hallo, wie geht's?"_qs;
        // The blank and comma before "Punkt" go, and the full stop already behind it is not
        // doubled.
        QTest::newRow("de blanks and commas before a closing mark go")
            << u"de"_qs << u"gut , Punkt."_qs << u"gut."_qs;
        QTest::newRow("it longer form first") << u"it"_qs << u"sì punto e virgola no"_qs << u"sì; no"_qs;
        QTest::newRow("pt") << u"pt"_qs << u"olá vírgula tudo bem ponto de interrogação"_qs
                            << u"olá, tudo bem?"_qs;
        QTest::newRow("nl") << u"nl"_qs << u"hoi komma hoe gaat het vraagteken"_qs
                            << u"hoi, hoe gaat het?"_qs;
        // 세미콜론 ends in 콜론, so a match inside words would leave 세미 and a colon.
        QTest::newRow("ko shorter form inside a word stays")
            << u"ko"_qs << u"a 세미콜론 b 콜론"_qs << u"a; b:"_qs;
        QTest::newRow("hi English words give the danda")
            << u"hi"_qs << u"नमस्ते full stop"_qs << u"नमस्ते\u0964"_qs;
        QTest::newRow("hi Devanagari forms")
            << u"hi"_qs << u"हाँ अल्पविराम ठीक है पूर्ण विराम"_qs << u"हाँ, ठीक है\u0964"_qs;
        // There are no blanks to mark word ends, so the forms are found inside the run of
        // characters.
        QTest::newRow("zh anywhere in the text")
            << u"zh"_qs << u"你好逗号我很好句号"_qs << u"你好，我很好。"_qs;
        // The commas and blanks on both sides of the command merge into the one mark.
        QTest::newRow("zh marks and blanks around go")
            << u"zh"_qs << u"你好 ，逗号， 我"_qs << u"你好，我"_qs;
        QTest::newRow("zh traditional brackets") << u"zh"_qs << u"左引號好右引號"_qs << u"\u300C好\u300D"_qs;
        QTest::newRow("yue") << u"yue"_qs << u"你好問號"_qs << u"你好？"_qs;
        QTest::newRow("ja longer form first")
            << u"ja"_qs << u"かぎかっこ東京かぎかっことじ"_qs << u"\u300C東京\u300D"_qs;
        // まる follows kana here, so it is the command and not a word ending.
        QTest::newRow("ja full stop after kana") << u"ja"_qs << u"行きますまる"_qs << u"行きます。"_qs;
        QTest::newRow("ja comma at the start of a sentence")
            << u"ja"_qs << u"そしててん明日"_qs << u"そして、明日"_qs;
        // Two kana after a kanji end a verb or adjective (始まる, 決まる), not a sentence.
        QTest::newRow("ja verb ending stays") << u"ja"_qs << u"会議が始まる"_qs << u"会議が始まる"_qs;
        // The first まる follows the kanji 決 directly and belongs to the verb. The second follows
        // kana and becomes the full stop. The last one belongs to 集まる and stays.
        QTest::newRow("ja verb ending then command")
            << u"ja"_qs << u"決まるまる集まる"_qs << u"決まる。集まる"_qs;
        // The guard for verb endings must not stop a longer command that directly follows a kanji.
        QTest::newRow("ja longer kana command after a kanji")
            << u"ja"_qs << u"東京びっくりマーク"_qs << u"東京！"_qs;
    }
    void applyPackPunctuation() {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // value() throws for a code without a pack, so a wrong code in a row cannot pass
        // unnoticed.
        const LanguagePack pack = TextCleaner::languagePack(code).value();
        QCOMPARE(TextCleaner::applyPackPunctuation(text, pack.punctuation, pack.unspacedScript), expected);
    }

    void stripPackFillers_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // The filler takes its comma along but leaves the blank after it.
        QTest::newRow("fr start with comma") << u"fr"_qs << u"Euh, bonjour"_qs << u" bonjour"_qs;
        // Both words merely begin like a filler sound; a match has to end where the word ends.
        QTest::newRow("fr inside a word stays") << u"fr"_qs << u"bench heure"_qs << u"bench heure"_qs;
        // Ignoring case has to work for the umlaut too. The blank before the full stop stays.
        QTest::newRow("de any case before a mark") << u"de"_qs << u"ja ÄHM."_qs << u"ja ."_qs;
        QTest::newRow("pt phrase filler") << u"pt"_qs << u"tipo assim vamos"_qs << u" vamos"_qs;
        // The danda must count as the end of a word, or the filler before it would not be found.
        QTest::newRow("hi before a danda") << u"hi"_qs << u"ठीक है हम्म।"_qs << u"ठीक है ।"_qs;
        QTest::newRow("es filler as the last word") << u"es"_qs << u"vale mmm"_qs << u"vale "_qs;
        QTest::newRow("zh after a full-width comma") << u"zh"_qs << u"嗯，我觉得"_qs << u"我觉得"_qs;
        // Unlike punctuation commands, a filler is not removed from the middle of a run, where it
        // may be part of the sentence.
        QTest::newRow("zh inside a run of characters stays") << u"zh"_qs << u"我嗯了"_qs << u"我嗯了"_qs;
        // A shorter match would leave the end of えーと in the text.
        QTest::newRow("ja longest filler first")
            << u"ja"_qs << u"えーと、明日行きます"_qs << u"明日行きます"_qs;
        // The full stop before まあ is enough to mark it as a filler; no mark has to follow.
        QTest::newRow("ja after a full stop") << u"ja"_qs << u"はい。まあいいです"_qs << u"はい。いいです"_qs;
    }
    void stripPackFillers() {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const LanguagePack pack = TextCleaner::languagePack(code).value();
        QCOMPARE(TextCleaner::stripPackFillers(text, pack.fillers, pack.unspacedScript), expected);
    }

    // The passes have no words of their own, so an empty list returns the text as it is. This
    // needs care in a pattern: one joined from no alternatives matches the empty string
    // everywhere.
    void emptyListsChangeNothing() {
        QCOMPARE(TextCleaner::stripPackFillers(u"euh bonjour"_qs, {}, false), u"euh bonjour"_qs);
        QCOMPARE(TextCleaner::applyPackPunctuation(u"a, b"_qs, {}, true), u"a, b"_qs);
    }

    // Spoken forms and fillers are literal text, never patterns or templates.
    void tableTextIsLiteral() {
        // As a pattern, "a.b" would match "axb" too, and "$1\" would be read as a group and an
        // escape. Both have to be taken as they stand.
        const QList<QPair<QString, QString>> pairs = {{u"a.b"_qs, u"$1\\"_qs}};
        QCOMPARE(TextCleaner::applyPackPunctuation(u"axb a.b"_qs, pairs, false), u"axb$1\\"_qs);
        // The brackets are part of the filler. Both blanks around it stay, hence two in the
        // result.
        QCOMPARE(TextCleaner::stripPackFillers(u"x (y) z"_qs, {u"(y)"_qs}, false), u"x  z"_qs);
    }
};

QTEST_GUILESS_MAIN(TestLanguagePacks)
#include "tst_languagepacks.moc"
