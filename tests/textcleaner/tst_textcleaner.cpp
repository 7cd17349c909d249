/*
 * Pins the exact output of a dictated-text cleaner, first through whole calls to clean and then
 * through its single passes and the pattern helpers beneath them. Most tests are pairs: a slot
 * ending in _data fills a table, and the slot of the same name without that ending runs once per
 * row, fetches the columns by name and compares one result. Rows reach the pipeline through
 * makeOptions, and the snippet and dictionary tests put their lists on top of what it returns. The
 * slots share no state, so they can run in any order or alone. The closing test repeats the same
 * calls on a thread pool and compares them with results computed one after another.
 */
#include "textcleaner/CleanerRegex.h"
#include "textcleaner/TextCleaner.h"
#include "textcleaner/TextCleanerPasses.h"

#include <QTest>

#include <QtConcurrent>
#include <numeric>

using namespace talvo;
using namespace talvo::TextCleaner;

namespace {

// Switches as letters: F removes fillers, P spoken punctuation, N numbers as figures.
Options makeOptions(const QString& language, const QString& switches, const QString& category) {
    // A letter that is absent leaves its switch off, so an empty string means all three are off.
    // The letters may come in any order but must be capitals, because contains is case-sensitive
    // here.
    Options o;
    o.language = language;
    o.removeFillers = switches.contains(u'F');
    o.spokenPunctuation = switches.contains(u'P');
    o.numbersAsFigures = switches.contains(u'N');
    // A category name that isn't recognised falls back to general without a failure, so a misspelt
    // category in a row would quietly test the general rules.
    o.category = appCategoryFromRaw(category).value_or(AppCategory::general);
    return o;
}

// Gives the snippet a fresh id on each call, so two snippets with the same trigger remain separate
// entries. Trigger and text are both QString, so swapping them compiles.
Snippet snippet(const QString& trigger, const QString& text) {
    return Snippet{QUuid::createUuid(), trigger, text};
}

// The heard form may list several variants separated by commas, as the kubectl entry below does;
// the written form is the single replacement for all of them.
DictionaryEntry entry(const QString& heard, const QString& written) {
    return DictionaryEntry{QUuid::createUuid(), heard, written};
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data isn't run as a test of
// its own but supplies the rows of its partner, so renaming one of the two without the other cuts
// the test off from its table.
class TestTextCleaner : public QObject {
    Q_OBJECT
private slots:
    // --- the whole pipeline -----------------------------------------------------------------------

    void clean_data() {
        // Values streamed into a row must follow this column order. All five columns are QString,
        // so two swapped values still compile and show up as nothing but a wrong result.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("switches");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("expected");

        // A null QString equals an empty one in QCOMPARE, so this row accepts either as the result
        // for blank input.
        QTest::newRow("blank gives empty")
            << u" \t\n "_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << QString();
        QTest::newRow("outer whitespace trimmed")
            << u"\n  hello there \t"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Hello there"_qs;

        // Walk-back, in every language and with every switch off.
        QTest::newRow("walk back last sentence") << u"I like cats. I like dogs. Scratch that."_qs << u"en"_qs
                                                 << u"FPN"_qs << u"general"_qs << u"I like cats."_qs;
        QTest::newRow("walk back three-word fragment")
            << u"I like cats. I like dogs scratch that"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs
            << u"I like cats."_qs;
        QTest::newRow("walk back one-word fragment takes sentence before")
            << u"Send the report. Actually scratch that"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs
            << QString();
        QTest::newRow("walk back alone")
            << u"Scratch that"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << QString();
        // Dropping "Hello world" leaves a comma at the start; that has to go as well, and "see"
        // becomes the first word and gets the capital.
        QTest::newRow("walk back keeps what follows") << u"Hello world, scratch that, see you"_qs << u"en"_qs
                                                      << u"FPN"_qs << u"general"_qs << u"See you"_qs;
        // A phrase on a line of its own still reaches back over the line break to "Line two.", and
        // the break disappears with it.
        QTest::newRow("walk back after line break") << u"Line one. Line two.\nScratch that"_qs << u"en"_qs
                                                    << u"FPN"_qs << u"general"_qs << u"Line one."_qs;
        QTest::newRow("walk back inside a sentence")
            << u"I will scratch that itch"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Itch"_qs;
        // This row and the next hold the phrase to whole words: neither the glued form nor a
        // longer last word may trigger a removal.
        QTest::newRow("walk back glued is a word")
            << u"scratchthat"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Scratchthat"_qs;
        QTest::newRow("walk back needs whole word")
            << u"scratch thatch"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Scratch thatch"_qs;
        // The phrases work one after the other on what is left: the first removes "C three.", the
        // second then finds "B two." as the last sentence and removes that, leaving "A one."
        QTest::newRow("two walk backs") << u"A one. B two. C three. Scratch that. Delete that."_qs << u"en"_qs
                                        << u"FPN"_qs << u"general"_qs << u"A one."_qs;
        QTest::newRow("strike that in capitals") << u"Keep. Drop this one now. STRIKE THAT!"_qs << u"en"_qs
                                                 << u"FPN"_qs << u"general"_qs << u"Keep."_qs;
        // None of the three switches governs walking back, so it has to work with an empty switch
        // string.
        QTest::newRow("walk back with every switch off")
            << u"I like cats. I like dogs. Scratch that."_qs << u"en"_qs << QString() << u"general"_qs
            << u"I like cats."_qs;
        // The English phrases stay active beside a language's own ones, so "Delete that" removes
        // "Das nicht." from German text.
        QTest::newRow("walk back in another language")
            << u"Hallo. Das nicht. Delete that"_qs << u"de"_qs << u"FPN"_qs << u"general"_qs << u"Hallo."_qs;

        // Fillers and stutters.
        QTest::newRow("fillers") << u"um so I think uh we should"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs
                                 << u"So I think we should"_qs;
        // Here "um" opens a longer word and in the next row it closes one; both words must
        // survive, so a filler has to be bounded on both sides.
        QTest::newRow("filler inside word umbrella")
            << u"umbrella"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Umbrella"_qs;
        QTest::newRow("filler inside word album")
            << u"album"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Album"_qs;
        // Drawn-out spellings count as fillers and take their comma with them, or the result would
        // open with a comma. "err" is kept as an ordinary word.
        QTest::newRow("repeated filler letters")
            << u"ummm, hmm yes err no"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Yes err no"_qs;
        // Repeats are matched without regard to case, and the first one is kept: three in a row
        // shrink to a single "The".
        QTest::newRow("stutter") << u"The the the cat"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs
                                 << u"The cat"_qs;
        QTest::newRow("fillers off keeps um")
            << u"um yes"_qs << u"en"_qs << u"PN"_qs << u"general"_qs << u"Um yes"_qs;

        // Spoken punctuation and emoji.
        QTest::newRow("comma and question mark") << u"hello comma how are you question mark"_qs << u"en"_qs
                                                 << u"FPN"_qs << u"general"_qs << u"Hello, how are you?"_qs;
        // The spoken comma and the written one after it must merge, not give two commas in a row.
        QTest::newRow("comma already written")
            << u"yes comma, no"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Yes, no"_qs;
        // "period" is also a common noun, so in mid-sentence it stays a word. The next row has it
        // at the end of the text, where it becomes the mark.
        QTest::newRow("period as a word") << u"the period was long"_qs << u"en"_qs << u"FPN"_qs
                                          << u"general"_qs << u"The period was long"_qs;
        QTest::newRow("period at the end")
            << u"that is all period"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"That is all."_qs;
        // The periods on both sides of the spoken words belong to the command and vanish with it,
        // so "Thanks" ends without one.
        QTest::newRow("new paragraph swallows marks")
            << u"Thanks. New paragraph. See you"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs
            << u"Thanks\n\nSee you"_qs;
        // A bullet starts a new line, and the word after it gets a capital as at the start of a
        // sentence.
        QTest::newRow("bullets") << u"list bullet point milk bullet point eggs"_qs << u"en"_qs << u"FPN"_qs
                                 << u"general"_qs << u"List\n\u2022 Milk\n\u2022 Eggs"_qs;
        QTest::newRow("quotes") << u"he said open quote hi close quote"_qs << u"en"_qs << u"FPN"_qs
                                << u"general"_qs << u"He said \u201Chi\u201D"_qs;
        // "em dash" has to be replaced before plain "dash"; the other way round, the first would
        // leave a stray "em" in front of the shorter dash.
        QTest::newRow("em dash before dash") << u"wait em dash now a dash b"_qs << u"en"_qs << u"FPN"_qs
                                             << u"general"_qs << u"Wait \u2014 now a \u2013 b"_qs;
        // The punctuation pass on its own leaves a blank in front of the sign, as its own table
        // shows further down; here the spacing step has to remove it.
        QTest::newRow("dollar sign at start")
            << u"dollar sign 5"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"$5"_qs;
        // The period that closes the spoken name goes with the words, leaving the symbol alone.
        QTest::newRow("emoji name") << u"thumbs up emoji."_qs << u"en"_qs << u"FPN"_qs << u"general"_qs
                                    << u"\U0001F44D"_qs;
        // An emoji name is ordinary speech until the word "emoji" follows it. "smiley" in the next
        // row is an exception and works alone.
        QTest::newRow("emoji name needs the word emoji")
            << u"thumbs up"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"Thumbs up"_qs;
        QTest::newRow("smiley alone")
            << u"smiley"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"\U0001F642"_qs;
        QTest::newRow("smiley face emoji")
            << u"smiley face emoji"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"\U0001F642"_qs;
        // The name is "broken heart", both words of it; a shorter match would leave "broken" in
        // the text. "So sad" in front isn't part of the name and stays.
        QTest::newRow("longest emoji name wins") << u"so sad broken heart emoji"_qs << u"en"_qs << u"FPN"_qs
                                                 << u"general"_qs << u"So sad \U0001F494"_qs;
        // Emoji names hang on the same switch as spoken marks, so without P both are left as
        // words.
        QTest::newRow("punctuation off keeps words")
            << u"yes comma thumbs up emoji"_qs << u"en"_qs << u"FN"_qs << u"general"_qs
            << u"Yes comma thumbs up emoji"_qs;

        // Only "en" exactly is English.
        QTest::newRow("en-US runs no English pass")
            << u"keep this um comma i agree"_qs << u"en-US"_qs << u"FPN"_qs << u"general"_qs
            << u"Keep this um comma i agree"_qs;
        // The language code is compared with case, so "EN" gets no filler, punctuation or lone-i
        // treatment, while the capital at the start doesn't depend on the language.
        QTest::newRow("EN runs no English pass") << u"keep this um comma i agree"_qs << u"EN"_qs << u"FPN"_qs
                                                 << u"general"_qs << u"Keep this um comma i agree"_qs;
        // With no English pass running, the walk-back still removes the whole second sentence, "um
        // comma i agree."
        QTest::newRow("en-US still walks back")
            << u"Keep this. um comma i agree. scratch that"_qs << u"en-US"_qs << u"FPN"_qs << u"general"_qs
            << u"Keep this."_qs;

        // Spacing, sentence case and the target's style.
        QTest::newRow("leading comma goes")
            << u", so"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"So"_qs;
        // In code neither the first letter nor the lone i is raised. The next row gives the same
        // text to general, where both are.
        QTest::newRow("code keeps case")
            << u"so i think"_qs << u"en"_qs << u"FPN"_qs << u"code"_qs << u"so i think"_qs;
        QTest::newRow("general capitalises")
            << u"so i think"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"So I think"_qs;
        QTest::newRow("lone i only in English")
            << u"so i think"_qs << u"de"_qs << u"FPN"_qs << u"general"_qs << u"So i think"_qs;
        // Chat drops the period of a lone one-line sentence. The rows after it mark the limits: a
        // second sentence, an ellipsis, an exclamation mark or a line break each keep the ending
        // as it was.
        QTest::newRow("chat drops final period")
            << u"see you soon."_qs << u"en"_qs << u"FPN"_qs << u"chat"_qs << u"See you soon"_qs;
        QTest::newRow("chat keeps two sentences")
            << u"Hi. See you."_qs << u"en"_qs << u"FPN"_qs << u"chat"_qs << u"Hi. See you."_qs;
        QTest::newRow("chat keeps ellipsis")
            << u"Wait..."_qs << u"en"_qs << u"FPN"_qs << u"chat"_qs << u"Wait..."_qs;
        QTest::newRow("chat keeps exclamation")
            << u"Done!"_qs << u"en"_qs << u"FPN"_qs << u"chat"_qs << u"Done!"_qs;
        QTest::newRow("chat keeps period across lines")
            << u"one\ntwo."_qs << u"en"_qs << u"FPN"_qs << u"chat"_qs << u"One\nTwo."_qs;
        QTest::newRow("email keeps period")
            << u"see you soon."_qs << u"en"_qs << u"FPN"_qs << u"email"_qs << u"See you soon."_qs;
        QTest::newRow("general keeps period")
            << u"see you soon."_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"See you soon."_qs;

        // Every language through the whole pipeline.
        QTest::newRow("en numbers, money and time")
            << u"um I need twenty five dollars by three thirty period"_qs << u"en"_qs << u"FPN"_qs
            << u"general"_qs << u"I need $25 by 3:30."_qs;
        // Small numbers joined by "and" must stay as words and not be added up or turned into
        // figures, even with N on; the row before shows figures for money and time.
        QTest::newRow("en two numbers joined by and")
            << u"I need one and two"_qs << u"en"_qs << u"FPN"_qs << u"general"_qs << u"I need one and two"_qs;
        QTest::newRow("es fillers and punctuation") << u"eh hola coma qué tal punto final"_qs << u"es"_qs
                                                    << u"FPN"_qs << u"general"_qs << u"Hola, qué tal."_qs;
        // The opening mark must sit tight against the next word and let the capital pass through
        // to it.
        QTest::newRow("es opening question mark")
            << u"abrir interrogación qué tal cerrar interrogación"_qs << u"es"_qs << u"FPN"_qs
            << u"general"_qs << u"\u00BFQué tal?"_qs;
        // French guillemets keep a blank on their inner side, unlike the curly English quotes, so
        // the spacing step must not close them up.
        QTest::newRow("fr guillemets")
            << u"ouvrez les guillemets bonjour fermez les guillemets"_qs << u"fr"_qs << u"FPN"_qs
            << u"general"_qs << u"\u00AB Bonjour \u00BB"_qs;
        QTest::newRow("fr fillers") << u"euh je pense virgule oui point final"_qs << u"fr"_qs << u"FPN"_qs
                                    << u"general"_qs << u"Je pense, oui."_qs;
        QTest::newRow("de any case") << u"Hallo Komma wie geht's Fragezeichen"_qs << u"de"_qs << u"FPN"_qs
                                     << u"general"_qs << u"Hallo, wie geht's?"_qs;
        // The German phrase follows a four-word piece with no mark between them; that piece goes
        // and the finished sentence before it stays.
        QTest::newRow("de walk back") << u"Das ist gut. Das ist nicht gut lösch das"_qs << u"de"_qs
                                      << u"FPN"_qs << u"general"_qs << u"Das ist gut."_qs;
        // Were the shorter "cancella" matched first, "questo" would be left behind. With the full
        // phrase, "ciao." goes and nothing remains.
        QTest::newRow("it longer walk back first")
            << u"ciao. cancella questo"_qs << u"it"_qs << u"FPN"_qs << u"general"_qs << QString();
        QTest::newRow("pt") << u"hum olá vírgula tudo bem ponto de interrogação"_qs << u"pt"_qs << u"FPN"_qs
                            << u"general"_qs << u"Olá, tudo bem?"_qs;
        QTest::newRow("nl") << u"eh hoi komma hoe gaat het vraagteken"_qs << u"nl"_qs << u"FPN"_qs
                            << u"general"_qs << u"Hoi, hoe gaat het?"_qs;
        // Chinese has no blanks between words, so spoken marks must be found inside the run of
        // characters. The filler goes with its comma, and the marks come out full-width with no
        // blank after them.
        QTest::newRow("zh") << u"嗯，你好逗号我很好句号"_qs << u"zh"_qs << u"FPN"_qs << u"general"_qs
                            << u"你好，我很好。"_qs;
        QTest::newRow("zh walk back")
            << u"我很好。我不好。删掉这句"_qs << u"zh"_qs << u"FPN"_qs << u"general"_qs << u"我很好。"_qs;
        QTest::newRow("yue") << u"你好逗號我好好句號"_qs << u"yue"_qs << u"FPN"_qs << u"general"_qs
                             << u"你好，我好好。"_qs;
        QTest::newRow("ja") << u"えーと、明日行きますまる"_qs << u"ja"_qs << u"FPN"_qs << u"general"_qs
                            << u"明日行きます。"_qs;
        // The text ends with the same two characters twice: the first pair belongs to the verb,
        // the last is the spoken full stop. Turning both into marks would cut the verb short.
        QTest::newRow("ja verb ending kept")
            << u"会議が始まるまる"_qs << u"ja"_qs << u"FPN"_qs << u"general"_qs << u"会議が始まる。"_qs;
        // Korean does put blanks between words, so here the marks are the Latin ones, closed up to
        // the word before and with the blank after the comma kept.
        QTest::newRow("ko") << u"음 안녕하세요 쉼표 잘 지내요 물음표"_qs << u"ko"_qs << u"FPN"_qs
                            << u"general"_qs << u"안녕하세요, 잘 지내요?"_qs;
        QTest::newRow("hi") << u"नमस्ते अल्पविराम कैसे हो प्रश्न चिह्न"_qs << u"hi"_qs << u"FPN"_qs << u"general"_qs
                            << u"नमस्ते, कैसे हो?"_qs;
        // The danda ends a sentence just as a period does; without that, the walk-back would find
        // one long sentence and remove the first part too.
        QTest::newRow("hi English walk back") << u"पहला वाक्य। दूसरा वाक्य यहाँ है scratch that"_qs << u"hi"_qs
                                              << u"FPN"_qs << u"general"_qs << u"पहला वाक्य।"_qs;
        // A language's own fillers and spoken marks obey the same F and P letters as the English
        // ones; the capital at the start needs neither.
        QTest::newRow("packs need their switches")
            << u"eh hola coma"_qs << u"es"_qs << QString() << u"general"_qs << u"Eh hola coma"_qs;
    }
    // The qualified call is needed: inside this class plain clean would find this slot instead of
    // the function under test. The same holds for the other slots named after the function they
    // call.
    void clean() {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, switches);
        QFETCH(QString, category);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::clean(text, makeOptions(language, switches, category)), expected);
    }

    // Every step runs, as for English in a general application, whatever a caller's own settings are.
    void fullEnglishCleanup() {
        // The one string needs several steps at once: the filler, the lone i, the amount and both
        // spoken marks. The period that remains shows that the chat rule isn't applied.
        QCOMPARE(TextCleaner::clean(u"um so i need twenty five dollars comma thanks period"_qs,
                                    TextCleaner::fullEnglishCleanup()),
                 u"So I need $25, thanks."_qs);
    }

    // Links, addresses, paths, file and code names and tags keep the case and spacing they were written
    // with; real sentence ends around them are still capitalised.
    void markupIsLeftAsWritten_data() {
        // These rows hold just text and result, because the test below fixes the language,
        // switches and category for all of them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("site mid-sentence") << u"my site is example.com"_qs << u"My site is example.com"_qs;
        // Being first in the text would normally earn a capital, but a file name is skipped. In
        // the next row "done" is raised while the file name after the period isn't.
        QTest::newRow("file name starts the text") << u"readme.txt is ready"_qs << u"readme.txt is ready"_qs;
        QTest::newRow("file name after a sentence end")
            << u"done. notes.txt is saved"_qs << u"Done. notes.txt is saved"_qs;
        // A question mark and an exclamation mark glued to letters, as well as a glued comma,
        // would gain a blank in ordinary text; inside a link that would break it.
        QTest::newRow("query in a link") << u"open https://example.com/search?q=test,x!y and see"_qs
                                         << u"Open https://example.com/search?q=test,x!y and see"_qs;
        QTest::newRow("link starts the text")
            << u"www.example.com/a?b=c is down"_qs << u"www.example.com/a?b=c is down"_qs;
        // The period after the address ends the sentence and isn't part of the address, so
        // "thanks" gets its capital.
        QTest::newRow("address before a real sentence end")
            << u"write to jane.doe@example.com. thanks"_qs << u"Write to jane.doe@example.com. Thanks"_qs;
        QTest::newRow("address starts the text") << u"bob@example.org wrote"_qs << u"bob@example.org wrote"_qs;
        QTest::newRow("code") << u"call a.b() first. then c.d()"_qs << u"Call a.b() first. Then c.d()"_qs;
        // A tag at the start uses up the capital: the word inside it stays lower case, unlike a
        // word behind an opening quote or bracket.
        QTest::newRow("tag") << u"<b>bold</b> text"_qs << u"<b>bold</b> text"_qs;
        QTest::newRow("path") << u"/usr/bin is full. see ~/notes/todo.txt"_qs
                              << u"/usr/bin is full. See ~/notes/todo.txt"_qs;
        QTest::newRow("backticks") << u"`x.y?z` works"_qs << u"`x.y?z` works"_qs;
        // The link ends at the closing bracket, so the period behind it still counts as a sentence
        // end.
        QTest::newRow("link in parentheses")
            << u"see (https://a.example/x). next"_qs << u"See (https://a.example/x). Next"_qs;
        // As specified for text: abbreviations, numbers, glued question marks, sentence ends.
        QTest::newRow("abbreviation stays text") << u"e.g. this and 3.14 ok"_qs << u"E.g. This and 3.14 ok"_qs;
        // Plain words around a glued question mark are text, not markup, so they get the blank and
        // the capital that the backtick row is spared.
        QTest::newRow("glued question mark") << u"why?because"_qs << u"Why? Because"_qs;
        QTest::newRow("sentence ends") << u"a. b! c? d"_qs << u"A. B! C? D"_qs;
        // The slash here comes from speech, so "and/or" must not be taken for a path, which would
        // lose the capital.
        QTest::newRow("spoken slash") << u"and slash or"_qs << u"And/or"_qs;
    }
    void markupIsLeftAsWritten() {
        // All switches are on, so the markup is exposed to the filler, punctuation and number
        // steps and not to spacing and case alone.
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::clean(text, makeOptions(u"en"_qs, u"FPN"_qs, u"general"_qs)), expected);
    }

    // --- snippets and dictionary inside the pipeline --------------------------------------------------

    void snippets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QList<Snippet>>("snippets");
        QTest::addColumn<QString>("expected");

        // Holds what the passes would normally change: a line break with an indent, a run of
        // blanks, "comma", "period" and a lone i. Any pass that touches the stored text shows up
        // as a difference.
        const QString signature = u"best,\n  jo comma   period i"_qs;
        // Blank text and a blank trigger both reduce to no words, so a bare comparison would count
        // as a match and return "never".
        QTest::newRow("blank text with blank trigger")
            << u"   "_qs << u"general"_qs << QList<Snippet>{snippet(u"  "_qs, u"never"_qs)} << QString();
        // The utterance is compared by its words, so the capital and the closing period don't stop
        // it from being the trigger.
        QTest::newRow("whole utterance returns stored text")
            << u"My sig."_qs << u"general"_qs << QList<Snippet>{snippet(u"my sig"_qs, signature)}
            << signature;
        // A snippet without text would erase what was said, so it is passed over and the words are
        // cleaned as usual.
        QTest::newRow("empty snippet text never used")
            << u"my sig"_qs << u"general"_qs << QList<Snippet>{snippet(u"my sig"_qs, QString())}
            << u"My sig"_qs;
        // Both triggers match the text without regard to case, and list order decides.
        QTest::newRow("first matching snippet wins")
            << u"sig"_qs << u"general"_qs
            << QList<Snippet>{snippet(u"sig"_qs, u"first"_qs), snippet(u"SIG"_qs, u"second"_qs)}
            << u"first"_qs;
        // The inserted text keeps its double blank, "comma" and lone i, while the words around it
        // are cleaned. The period after the trigger goes with the trigger, so "thanks" follows
        // directly.
        QTest::newRow("inline snippet untouched in code")
            << u"send it to my address. thanks comma bye"_qs << u"code"_qs
            << QList<Snippet>{snippet(u"my address"_qs, u"12 main st.  apt 4 comma i"_qs)}
            << u"send it to 12 main st.  apt 4 comma i thanks, bye"_qs;
        // The period belongs to the stored text, so the chat rule that drops a final period must
        // leave it alone.
        QTest::newRow("inline snippet untouched in chat")
            << u"it is my address"_qs << u"chat"_qs << QList<Snippet>{snippet(u"my address"_qs, u"home."_qs)}
            << u"It is home."_qs;
        // The words of a trigger may have a comma between them, and a hyphen ends the match as a
        // word boundary, so "-now" stays attached.
        QTest::newRow("trigger words across commas and hyphens")
            << u"write to my, address-now"_qs << u"general"_qs
            << QList<Snippet>{snippet(u"my address"_qs, u"X"_qs)} << u"Write to X-now"_qs;
        QTest::newRow("trigger must be whole words")
            << u"myaddress and my addresses"_qs << u"general"_qs
            << QList<Snippet>{snippet(u"my address"_qs, u"X"_qs)} << u"Myaddress and my addresses"_qs;
        // The stored text looks like a group reference and an escape in a replacement template; it
        // must go in as plain characters, at both places.
        QTest::newRow("same trigger twice")
            << u"sig and sig"_qs << u"general"_qs << QList<Snippet>{snippet(u"sig"_qs, u"$1 \\n"_qs)}
            << u"$1 \\n and $1 \\n"_qs;

        // Index 1's text must not replace the start of index 10.
        QList<Snippet> eleven;
        QStringList texts;
        const QStringList names = {u"alpha"_qs, u"bravo"_qs,   u"charlie"_qs, u"delta"_qs,
                                   u"echo"_qs,  u"foxtrot"_qs, u"golf"_qs,    u"hotel"_qs,
                                   u"india"_qs, u"juliet"_qs,  u"kilo"_qs};
        // Eleven is the smallest number of snippets that gives an index of two digits. Each text
        // carries its own index, so a mix-up between 1 and 10 is visible in the result.
        for (qsizetype i = 0; i < names.size(); ++i) {
            eleven.append(snippet(names[i], u"<%1>"_qs.arg(i)));
            texts.append(u"<%1>"_qs.arg(i));
        }
        // The joined names as a whole equal no single trigger, so all eleven are replaced inside
        // the text and not as a whole utterance.
        QTest::newRow("eleven placeholders")
            << names.join(u' ') << u"general"_qs << eleven << texts.join(u' ');

        // A trigger that is a number must not match the digits of an earlier placeholder.
        QTest::newRow("digit trigger leaves placeholders alone")
            << u"alpha then 1"_qs << u"general"_qs
            << QList<Snippet>{snippet(u"alpha"_qs, u"A"_qs), snippet(u"0"_qs, u"zero"_qs),
                              snippet(u"1"_qs, u"one"_qs)}
            << u"A then one"_qs;
    }
    void snippets() {
        QFETCH(QString, text);
        QFETCH(QString, category);
        QFETCH(QList<Snippet>, snippets);
        QFETCH(QString, expected);
        // All switches are on, so the steps that could damage a stored text are running when the
        // snippets go in.
        Options options = makeOptions(u"en"_qs, u"FPN"_qs, category);
        options.snippets = snippets;
        QCOMPARE(TextCleaner::clean(text, options), expected);
    }

    void dictionary_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<DictionaryEntry>>("dictionary");
        QTest::addColumn<QString>("expected");

        // The doubled comma at the end makes empty variants, which have to be ignored; an empty
        // pattern would match at every position.
        const DictionaryEntry kubectl = entry(u"cube control, cube cuddle,,"_qs, u"kubectl"_qs);
        QTest::newRow("heard variant any case")
            << u"run Cube Control now"_qs << QList{kubectl} << u"Run kubectl now"_qs;
        QTest::newRow("second variant") << u"run cube cuddle"_qs << QList{kubectl} << u"Run kubectl"_qs;
        QTest::newRow("variant must be whole words")
            << u"two cube controls"_qs << QList{kubectl} << u"Two cube controls"_qs;
        // The written form is itself looked for in any case, without being listed as heard, so a
        // differently cased word is brought to the spelling of the entry.
        QTest::newRow("written form takes the user's case")
            << u"type KUBECTL"_qs << QList{kubectl} << u"Type kubectl"_qs;
        // Using a blank written form would delete the user's words, so the entry is skipped.
        QTest::newRow("blank written does nothing")
            << u"cube control"_qs << QList{entry(u"cube control"_qs, u"  "_qs)} << u"Cube control"_qs;
        // The dot must match just a dot, so "axb" stays, and the written form is inserted without
        // reading its dollar or backslash as a template.
        QTest::newRow("pattern characters are literal")
            << u"a.b axb"_qs << QList{entry(u"a.b"_qs, u"$1\\0"_qs)} << u"$1\\0 axb"_qs;
        // The Kelvin sign folds to a plain k in Unicode, so matching has to fold case beyond
        // ASCII. The next row asks the same of the capital sharp s.
        QTest::newRow("kelvin sign matches k")
            << u"\u212Aelvin scale"_qs << QList{entry(u"kelvin"_qs, u"Kelvin"_qs)} << u"Kelvin scale"_qs;
        QTest::newRow("capital sharp s")
            << u"STRA\u1E9EE"_qs << QList{entry(u"stra\u00DFe"_qs, u"Road"_qs)} << u"Road"_qs;
        // A plain word boundary can't follow the last plus, because both it and the blank after it
        // are non-word characters; the edges of a heard form need a test that also works for
        // symbols.
        QTest::newRow("symbols in heard form")
            << u"use c++ now"_qs << QList{entry(u"c++"_qs, u"C++"_qs)} << u"Use C++ now"_qs;
        QTest::newRow("later entry sees earlier replacement")
            << u"one"_qs << QList{entry(u"one"_qs, u"new words"_qs), entry(u"new words"_qs, u"done"_qs)}
            << u"Done"_qs;
        // The entries run in list order over the changing text: foo becomes bar, then bar becomes
        // baz. In the reverse order the result would stop at bar.
        QTest::newRow("entries apply in order")
            << u"foo"_qs << QList{entry(u"foo"_qs, u"bar"_qs), entry(u"bar"_qs, u"baz"_qs)} << u"Baz"_qs;
    }
    void dictionary() {
        QFETCH(QString, text);
        QFETCH(QList<DictionaryEntry>, dictionary);
        QFETCH(QString, expected);
        // Switches are off, so words such as "one" reach the dictionary untouched, and the rows
        // show that it needs no switch.
        Options options = makeOptions(u"en"_qs, QString(), u"general"_qs);
        options.dictionary = dictionary;
        QCOMPARE(TextCleaner::clean(text, options), expected);
    }

    // A heard form that is a number must not match the index of a snippet placeholder.
    void dictionaryLeavesPlaceholdersAlone() {
        // The snippet stands at index 0 in its list and the heard form is "0", so replacing digits
        // without care would spoil the marker for "A" along with the spoken 0.
        Options options = makeOptions(u"en"_qs, QString(), u"general"_qs);
        options.snippets = {snippet(u"alpha"_qs, u"A"_qs)};
        options.dictionary = {entry(u"0"_qs, u"zero"_qs)};
        QCOMPARE(TextCleaner::clean(u"call alpha 0"_qs, options), u"Call A zero"_qs);
    }

    // --- single passes ------------------------------------------------------------------------------

    void normalizeSpacing_data() {
        // The pass is called directly, so results keep their lower case; capitals come from
        // another step.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks inside brackets") << u"hello , world ( test )"_qs << u"hello, world (test)"_qs;
        // A comma glued between letters gains a blank, while the point in 3.5 and the colon in
        // 10:30 in the next rows must not, or numbers and times would break apart.
        QTest::newRow("glued comma") << u"one,two"_qs << u"one, two"_qs;
        QTest::newRow("decimal survives") << u"3.5"_qs << u"3.5"_qs;
        QTest::newRow("time survives") << u"10:30"_qs << u"10:30"_qs;
        QTest::newRow("leading comma") << u", so"_qs << u"so"_qs;
        QTest::newRow("repeated commas") << u"a,,, b"_qs << u"a, b"_qs;
        // When a comma meets a stronger mark the comma loses, whether it stands before the period
        // as here or after the exclamation mark as in the next row.
        QTest::newRow("comma before period") << u"a ,."_qs << u"a."_qs;
        QTest::newRow("comma after sentence end") << u"Wait! , no"_qs << u"Wait! no"_qs;
        QTest::newRow("quotes and percent")
            << u"\u201C quoted \u201D 50 %"_qs << u"\u201Cquoted\u201D 50%"_qs;
        QTest::newRow("glued question mark") << u"why?because"_qs << u"why? because"_qs;
        QTest::newRow("runs of blanks") << u" a \t  b "_qs << u"a b"_qs;
        QTest::newRow("blanks around line break") << u"a  \n\t b"_qs << u"a\nb"_qs;
        // At the very start of the text the line break, the stray period and the blank all go.
        QTest::newRow("leading line break kept out") << u"\n. a"_qs << u"a"_qs;
        // The pass isn't a full trim: a line break at the end is kept, while blanks at both ends
        // are removed two rows earlier than the line-break cases.
        QTest::newRow("trailing line break stays") << u"a\n"_qs << u"a\n"_qs;
        // Blanks between Chinese characters and around their marks are removed, but the one
        // between Latin and Chinese in the next row stays.
        QTest::newRow("chinese") << u"你好 世界 ，再见 。"_qs << u"你好世界，再见。"_qs;
        QTest::newRow("latin beside chinese") << u"OK 好"_qs << u"OK 好"_qs;
    }
    void normalizeSpacing() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::normalizeSpacing(text), expected);
    }

    void capitalizeSentences_data() {
        QTest::addColumn<QString>("text");
        // Governs the lone i and nothing else; the first letter of a sentence is raised with
        // either value.
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first letter and lone i") << u"so i think"_qs << true << u"So I think"_qs;
        // Covers a straight apostrophe, a curly one and the end of the text as the right-hand edge
        // of a lone i.
        QTest::newRow("lone i before apostrophe and end")
            << u"i'm sure i’d say i"_qs << true << u"I'm sure I’d say I"_qs;
        QTest::newRow("lone i before a line break")
            << u"so do i\nyes i\n"_qs << true << u"So do I\nYes I\n"_qs;
        QTest::newRow("i inside words") << u"hi, it is iOS"_qs << true << u"Hi, it is iOS"_qs;
        QTest::newRow("lone i not in other languages") << u"so i think"_qs << false << u"So i think"_qs;
        QTest::newRow("after sentence ends") << u"a. b! c? d"_qs << true << u"A. B! C? D"_qs;
        // A letter glued to a period isn't a sentence start, so the g stays small; the second
        // period has a blank after it, so "this" is raised.
        QTest::newRow("glued to period")
            << u"e.g. this and 3.14 ok"_qs << true << u"E.g. This and 3.14 ok"_qs;
        // A digit uses up the pending capital, so "cats" stays small, whereas the bracket and
        // quote in the next row pass it on to the first letter.
        QTest::newRow("number stops capital") << u"3 cats"_qs << true << u"3 cats"_qs;
        QTest::newRow("punctuation carries capital") << u"(\u201Cwell"_qs << true << u"(\u201CWell"_qs;
        QTest::newRow("three periods") << u"wait... next"_qs << true << u"Wait... Next"_qs;
        // The single ellipsis character doesn't end a sentence, unlike the three separate periods
        // in the row before.
        QTest::newRow("ellipsis character") << u"wait\u2026 next"_qs << true << u"Wait\u2026 next"_qs;
        // The closing quote comes between the period and the blank and must not hide the sentence
        // end.
        QTest::newRow("closing quote after period")
            << u"he said \"hi.\" then"_qs << true << u"He said \"hi.\" Then"_qs;
        QTest::newRow("lines and bullets") << u"a\nb\n\u2022 c"_qs << true << u"A\nB\n\u2022 C"_qs;
        // Letters that are already capitals are left alone, and a mixed-case name at a sentence
        // start is raised like any other word.
        QTest::newRow("never lower-cases") << u"NASA. iPhone"_qs << true << u"NASA. IPhone"_qs;
        // The capital form of this letter is two letters, so the result can be longer than the
        // input and positions must not be carried over from one to the other.
        QTest::newRow("full upper-case form") << u"\u00DFtraße"_qs << false << u"SStraße"_qs;
        // The letter and its accent are two code points: the letter is raised, the accent stays
        // behind it and the t that follows isn't taken for the first letter.
        QTest::newRow("combining mark stays with letter")
            << u"e\u0301t\u00E9"_qs << false << u"E\u0301t\u00E9"_qs;
    }
    void capitalizeSentences() {
        QFETCH(QString, text);
        QFETCH(bool, english);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::capitalizeSentences(text, english), expected);
    }

    void englishPunctuation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // This pass doesn't tidy up after itself; the blank in front is left for the spacing step,
        // and the same holds for the blank before the line break further down.
        QTest::newRow("dollar sign keeps its space") << u"dollar sign 5"_qs << u" $5"_qs;
        QTest::newRow("open paren") << u"see open paren below close paren"_qs << u"see (below)"_qs;
        // Each symbol has its own spacing: slash, at sign and underscore close up on both sides,
        // the ampersand keeps its blanks and the asterisk closes up on the left.
        QTest::newRow("symbols") << u"a slash b ampersand c at sign d underscore e asterisk"_qs
                                 << u"a/b & c@d_e*"_qs;
        QTest::newRow("ellipsis and colon") << u"so dot dot dot note colon"_qs << u"so\u2026 note:"_qs;
        QTest::newRow("full stop and exclamation point")
            << u"done full stop wow exclamation point"_qs << u"done. wow!"_qs;
        // The commas on both sides are taken with the command, so neither is left at the end or
        // the start of a line.
        QTest::newRow("new line") << u"a, new line, b"_qs << u"a\nb"_qs;
        QTest::newRow("percent sign and hyphen")
            << u"ten percent sign well hyphen known"_qs << u"ten% well-known"_qs;
        QTest::newRow("period before a line break") << u"end period \nnext"_qs << u"end. \nnext"_qs;
        QTest::newRow("hashtag") << u"hashtag launch"_qs << u"#launch"_qs;
        // The plural and any case are accepted, and the comma after the word goes too.
        QTest::newRow("emoji plural and case") << u"Party Popper Emojis, yes"_qs << u"\U0001F389 yes"_qs;
        // The symbol is two code points, the heart and a variation selector; both must come out.
        QTest::newRow("emoji with selector") << u"red heart emoji"_qs << u"\u2764\uFE0F"_qs;
        QTest::newRow("number emoji name") << u"100 emoji"_qs << u"\U0001F4AF"_qs;
        // A name that isn't in the table leaves the words in place, "emoji" included.
        QTest::newRow("unknown emoji name stays") << u"spaceship emoji"_qs << u"spaceship emoji"_qs;
    }
    void englishPunctuation() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::applyEnglishPunctuation(text), expected);
    }

    // Rows from every part of the table of names: its first and last, several words, a figure, a
    // selector, a newer symbol, and names that share their symbol.
    void emojiNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("first row") << u"smiley face"_qs << u"\U0001F642"_qs;
        QTest::newRow("last row") << u"nerd"_qs << u"\U0001F913"_qs;
        QTest::newRow("four words") << u"rolling on the floor"_qs << u"\U0001F923"_qs;
        QTest::newRow("three words") << u"upside down face"_qs << u"\U0001F643"_qs;
        QTest::newRow("figure") << u"hundred"_qs << u"\U0001F4AF"_qs;
        QTest::newRow("selector kept") << u"coffee"_qs << u"\u2615\uFE0F"_qs;
        QTest::newRow("newer symbol") << u"melting face"_qs << u"\U0001FAE0"_qs;
        QTest::newRow("one of two names") << u"lightbulb"_qs << u"\U0001F4A1"_qs;
        QTest::newRow("the other name") << u"light bulb"_qs << u"\U0001F4A1"_qs;
        QTest::newRow("animal") << u"unicorn"_qs << u"\U0001F984"_qs;
    }
    void emojiNames() {
        QFETCH(QString, name);
        QFETCH(QString, emoji);
        // The name and the word "emoji" make up the whole text, so any word left over or extra
        // blank fails the comparison.
        QCOMPARE(TextCleaner::applyEnglishPunctuation(name + u" emoji"_qs), emoji);
    }

    void scratchThatWithPackPhrases_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QString>("expected");
        // The second phrase is the beginning of the first, so the longer one has to be tried
        // before it.
        const QStringList italian = {u"cancella questo"_qs, u"cancella"_qs};
        QTest::newRow("longer phrase first") << u"ciao. cancella questo"_qs << italian << QString();
        // Passing phrases of another language adds to the built-in English ones and doesn't
        // replace them.
        QTest::newRow("english still works") << u"ciao. a b c. scratch that"_qs << italian << u"ciao."_qs;
        QTest::newRow("danda swallowed")
            << u"नमस्ते। बहुत अच्छा दिन है। मिटाओ।"_qs << QStringList{u"मिटाओ"_qs} << u"नमस्ते।"_qs;
        // A fragment takes the sentence before it, and no more, whatever mark ended that sentence.
        QTest::newRow("fragment after danda keeps earlier sentences")
            << u"पहला वाक्य। दूसरा वाक्य। तीसरा मिटाओ"_qs << QStringList{u"मिटाओ"_qs} << u"पहला वाक्य।"_qs;
        // The piece before the phrase is short, so it takes the sentence in front of it; the
        // ideographic full stop has to bound that sentence, or the first one would go as well.
        QTest::newRow("fragment after ideographic full stop keeps earlier sentences")
            << u"我很好。你好吗。不好，删掉这句"_qs << QStringList{u"删掉这句"_qs} << u"我很好。"_qs;
        // The dot in the phrase must not match any character, so "axb" triggers nothing.
        QTest::newRow("phrase is literal")
            << u"one two three axb"_qs << QStringList{u"a.b"_qs} << u"one two three axb"_qs;
        // The first phrase removes "B c d." and the second "E f g h."; what stands before the
        // first and after the second is joined.
        QTest::newRow("walk backs further on")
            << u"A. B c d. scratch that. E f g h. delete that. I j."_qs << QStringList() << u"A. I j."_qs;
        // The first phrase removes the opening sentence, the second removes "next", and the line
        // breaks at the start must not survive as the result.
        QTest::newRow("walk back after leading lines")
            << u"\n\nfirst one here. scratch that. next scratch that"_qs << QStringList() << QString();
        QTest::newRow("no phrase keeps text") << u"nothing, here"_qs << QStringList() << u"nothing, here"_qs;
    }
    void scratchThatWithPackPhrases() {
        QFETCH(QString, text);
        QFETCH(QStringList, phrases);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::applyScratchThat(text, phrases), expected);
    }

    void normalizedWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The apostrophe splits a word like any other mark, so "what's" gives two words; text and
        // trigger compare equal as long as both go through the same split.
        QTest::newRow("punctuation splits") << u"Hey, what's up?"_qs << u"hey what s up"_qs;
        // The last two code points are a letter and a vowel sign; the sign must count as part of
        // the word, or Hindi words would fall apart.
        QTest::newRow("marks and digits stay") << u"  Café-2 \u0915\u093F "_qs << u"café 2 \u0915\u093F"_qs;
        QTest::newRow("nothing left") << u" ,.- "_qs << QString();
    }
    void normalizedWords() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::normalizedWords(text), expected);
    }

    // --- the pattern layer ----------------------------------------------------------------------------

    void replacementTemplate_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // In a template a dollar and a number stand for a group, filled in anew for each match.
        QTest::newRow("first group") << u"(\\w+)-x"_qs << u"[$1]"_qs << u"ab-x cd-x"_qs << u"[ab] [cd]"_qs;
        // After C++ unescaping the template is a backslash, two dollars and a 1: the escaped
        // dollar is plain, the second starts the group reference, giving $20.
        QTest::newRow("escaped dollar then group")
            << u"(\\d+) dollars"_qs << u"\\$$1"_qs << u"20 dollars"_qs << u"$20"_qs;
        // On "b" the group has no part in the match and gives nothing, so the second pair of
        // brackets is empty.
        QTest::newRow("group that took no part") << u"(a)|b"_qs << u"<$1>"_qs << u"ab"_qs << u"<a><>"_qs;
        QTest::newRow("lone dollar is literal") << u"x"_qs << u"$"_qs << u"axb"_qs << u"a$b"_qs;
        QTest::newRow("missing group is empty") << u"x"_qs << u"<$3>"_qs << u"x"_qs << u"<>"_qs;
        // Escaping and then expanding must give back the same characters, which is what lets user
        // text be used as a template.
        QTest::newRow("escaped user text stays literal")
            << u"x"_qs << TextCleaner::escapeTemplate(u"$1 \\ $"_qs) << u"x"_qs << u"$1 \\ $"_qs;
        // A pattern that doesn't compile leaves the text as it was and raises no error.
        QTest::newRow("invalid pattern changes nothing")
            << u"(unclosed"_qs << u"y"_qs << u"(unclosed"_qs << u"(unclosed"_qs;
        // The é has to count as a word character. With ASCII rules there would be a boundary
        // between it and the s, so the match would fall inside "cafés" and miss the second word.
        QTest::newRow("word boundary in any script")
            << u"\\bcafé\\b"_qs << u"X"_qs << u"cafés café"_qs << u"cafés X"_qs;
        QTest::newRow("blank in any script") << u"a\\sb"_qs << u"-"_qs << u"a\u00A0b"_qs << u"-"_qs;
    }
    void replacementTemplate() {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(replaceAll(text, makePattern(pattern), ReplacementTemplate(replacement)), expected);
    }

    void escapedPatternMatchesLiterally() {
        // Mixes pattern characters with a symbol that takes two UTF-16 units; escaping must not
        // put a backslash between the two.
        const QString user = u"a+b (c)? $ \\d \U0001F44D"_qs;
        const QRegularExpression re = makePattern(escapePattern(user));
        // Checked first, because an invalid pattern changes nothing and the comparison below would
        // then fail without showing why.
        QVERIFY(re.isValid());
        // The "aab c" at the end is close to what the text would match if its plus were read as a
        // repeat; it has to stay.
        QCOMPARE(replaceAllLiteral(u"x "_qs + user + u" aab c"_qs, re, u"Y"_qs), u"x Y aab c"_qs);
    }

    // --- threads ----------------------------------------------------------------------------------------

    void cleanFromManyThreads() {
        // The options are built once and then read by all workers through a reference, so clean
        // must not depend on having a copy of its own.
        Options options = makeOptions(u"en"_qs, u"FPN"_qs, u"chat"_qs);
        options.snippets = {snippet(u"my address"_qs, u"1 Main St."_qs)};
        // The second entry has no heard form, yet "cooper nettys" is expected to come out as
        // Kubernetes, so this input also covers matching by similarity to the written form.
        options.dictionary = {entry(u"cube control"_qs, u"kubectl"_qs), entry(QString(), u"Kubernetes"_qs)};
        const QStringList inputs = {
            u"twelve thousand people run cooper nettys at three thirty"_qs,
            u"um so i ran cube control comma then scratch that. send it to my address period"_qs,
            u"hello comma how are you question mark thumbs up emoji"_qs,
            u"The the cat new paragraph i think so."_qs,
        };
        QStringList expected;
        // Results computed one after another on this thread are the reference for the parallel
        // run.
        for (const QString& input : inputs)
            expected.append(TextCleaner::clean(input, options));
        // Numbers 0 to 599, taken modulo the four inputs, run each input 150 times with different
        // inputs side by side.
        QList<int> jobs(600);
        std::iota(jobs.begin(), jobs.end(), 0);
        // The workers return a bool and leave the check to this thread, since the QCOMPARE and
        // QVERIFY macros return from the function they stand in. The call blocks until all jobs
        // are done, so the locals captured by reference outlive them.
        const QList<bool> same = QtConcurrent::blockingMapped(jobs, [&](int i) {
            return TextCleaner::clean(inputs[i % inputs.size()], options) == expected[i % inputs.size()];
        });
        QVERIFY(!same.contains(false));
        // Fixed strings for two inputs guard against both runs agreeing on the same wrong result.
        QCOMPARE(expected[0], u"12,000 people run Kubernetes at 3:30"_qs);
        QCOMPARE(expected[2], u"Hello, how are you? \U0001F44D"_qs);
    }
};

// Creates a main function with a QCoreApplication, so the tests run without a display. The moc
// include after it is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestTextCleaner)
#include "tst_textcleaner.moc"
