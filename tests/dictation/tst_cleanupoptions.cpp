/*
 * Checks how stored preferences and library contents become the options of the text cleaner, along
 * with the helpers behind that step: the language code, the decision for Whisper, the cycle
 * through favourite languages and the spell checker. Many tests are tables: a function ending in
 * _data adds rows, and the function of the same name without the suffix runs once per row. A test
 * that needs settings builds its own Fixture on a temporary folder, sets preferences first and
 * then calls the function under test, so nothing stored by one row reaches the next. The spell
 * checker tests use either the system's dictionaries or small ones written for the occasion.
 */
#include "dictation/CleanupOptions.h"
#include "fakes/ManualClock.h"
#include "model/DictationLanguages.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/SpellChecker.h"
#include "model/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvo;

namespace {

// Settings and a library on a temporary folder, with a Whisper model query that counts its calls.
struct Fixture {
    // Declared first because members are built in this order and destroyed in reverse: the folder
    // exists before the settings and the library get paths inside it, and it is removed after both
    // are gone.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(u"Talvo.json"_qs)};
    Prefs prefs{defaults, u"en_US"_qs};
    ManualClock clock;
    Library library{dir.filePath(u"Talvo"_qs), [](const QString&) { return true; }, [] {}, clock};
    bool modelInstalled = false;
    int modelQueries = 0;
    // Reads modelInstalled when called, so a test may set the flag after building the Fixture.
    // Like isKnownWord it holds this, so neither function may be called once the Fixture is gone.
    std::function<bool()> hasModel = [this] {
        ++modelQueries;
        return modelInstalled;
    };
    // The system's American English dictionary, as the program's checker finds it.
    SpellChecker checker{SpellChecker::systemFolders(), u"en_US"_qs};
    std::function<bool(const QString&)> isKnownWord = [this](const QString& word) {
        return checker.isKnownWord(word);
    };
};

// A Hunspell dictionary is a pair of files: the .aff names the encoding, and the .dic starts with
// the word count, then has one word per line. For straße and haus the .dic holds "2", "straße",
// "haus". The files are flushed and closed when the QFile objects leave scope, so a checker built
// afterwards reads complete files.
void writeDictionary(const QString& folder, const QString& name, const QStringList& words) {
    QFile aff(folder + u"/"_qs + name + u".aff"_qs);
    QVERIFY(aff.open(QIODevice::WriteOnly));
    aff.write("SET UTF-8\n");
    QFile dic(folder + u"/"_qs + name + u".dic"_qs);
    QVERIFY(dic.open(QIODevice::WriteOnly));
    dic.write(QByteArray::number(words.size()) + "\n" + words.join(u'\n').toUtf8() + "\n");
}

} // namespace

class TestCleanupOptions : public QObject {
    Q_OBJECT
private slots:
    // The order of choice is: a passed language, then Whisper's own language if Whisper is in use,
    // then the language part of the locale. modelAsked tells whether the model query has to run;
    // it stays false where the passed language or the engine already decides.
    void language_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("whisperLanguage");
        QTest::addColumn<QString>("localeID");
        QTest::addColumn<QString>("passed"); // empty: none passed
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("modelAsked");

        // "auto" is not a language code, so the cleaner gets "en" here, not the "fr" of the
        // locale.
        QTest::newRow("whisper in use, auto reads as English")
            << u"automatic"_qs << true << u"auto"_qs << u"fr_FR"_qs << QString() << u"en"_qs << true;
        QTest::newRow("whisper in use, its language")
            << u"whisper"_qs << true << u"ja"_qs << u"fr_FR"_qs << QString() << u"ja"_qs << true;
        // The query runs and answers no, so Whisper's "de" is dropped and fr_FR gives "fr".
        QTest::newRow("whisper chosen but no model")
            << u"whisper"_qs << false << u"de"_qs << u"fr_FR"_qs << QString() << u"fr"_qs << true;
        QTest::newRow("apple ignores the whisper language")
            << u"apple"_qs << true << u"de"_qs << u"en_US"_qs << QString() << u"en"_qs << false;
        QTest::newRow("classic uses the locale")
            << u"classic"_qs << true << u"auto"_qs << u"zh-Hans_CN"_qs << QString() << u"zh"_qs << false;
        // Both fallbacks would give something else, "de" from Whisper and "en" from the locale, so
        // "fr" can only come from the argument.
        QTest::newRow("passed language wins")
            << u"automatic"_qs << true << u"de"_qs << u"en_US"_qs << u"fr"_qs << u"fr"_qs << false;
    }
    void language() {
        QFETCH(QString, engine);
        QFETCH(bool, installed);
        QFETCH(QString, whisperLanguage);
        QFETCH(QString, localeID);
        QFETCH(QString, passed);
        QFETCH(QString, expected);
        QFETCH(bool, modelAsked);
        Fixture f;
        // The result is dereferenced unchecked, so rows may use only engine names that
        // speechEngineChoiceFromRaw knows.
        f.prefs.setEngine(*speechEngineChoiceFromRaw(engine));
        f.prefs.setWhisperLanguage(whisperLanguage);
        f.prefs.setLocaleID(localeID);
        f.modelInstalled = installed;
        const std::optional<QString> language = passed.isEmpty() ? std::nullopt : std::optional(passed);
        const TextCleaner::Options options =
            cleanupOptions(f.prefs, f.library, AppCategory::email, language, f.hasModel, f.isKnownWord);
        QCOMPARE(options.language, expected);
        // Checks only whether the query ran, not how often, so a second call within one build of
        // the options does not fail the test.
        QCOMPARE(f.modelQueries > 0, modelAsked);
    }

    // Whisper is used for "automatic" and "whisper" alike, but only with a model. The last two
    // rows have a model installed to show that those engines rule Whisper out by themselves.
    void usesWhisper_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("expected");
        QTest::newRow("automatic with model") << u"automatic"_qs << true << true;
        QTest::newRow("automatic without model") << u"automatic"_qs << false << false;
        QTest::newRow("whisper with model") << u"whisper"_qs << true << true;
        QTest::newRow("whisper without model") << u"whisper"_qs << false << false;
        QTest::newRow("apple") << u"apple"_qs << true << false;
        QTest::newRow("classic") << u"classic"_qs << true << false;
    }
    void usesWhisper() {
        QFETCH(QString, engine);
        QFETCH(bool, installed);
        QFETCH(bool, expected);
        Fixture f;
        f.prefs.setEngine(*speechEngineChoiceFromRaw(engine));
        f.modelInstalled = installed;
        // The talvo:: prefix is needed because this member function hides the free function of the
        // same name. A null query counts as no model, whatever the row says.
        QCOMPARE(talvo::usesWhisper(f.prefs, f.hasModel), expected);
        QVERIFY(talvo::usesWhisper(f.prefs, nullptr) == false);
    }

    void switchesCategoryAndVocabulary() {
        Fixture f;
        // The switches get differing values, so that a field filled from the wrong neighbour can
        // show up below.
        f.prefs.setRemoveFillers(false);
        f.prefs.setSpokenPunctuation(true);
        f.prefs.setNumbersAsFigures(false);
        const QList<Snippet> snippets = {{QUuid::createUuid(), u"my sig"_qs, u"Jo"_qs}};
        const QList<DictionaryEntry> dictionary = {{QUuid::createUuid(), u"cube control"_qs, u"kubectl"_qs}};
        f.library.setSnippets(snippets);
        f.library.setDictionary(dictionary);

        TextCleaner::Options options =
            cleanupOptions(f.prefs, f.library, AppCategory::chat, std::nullopt, f.hasModel, f.isKnownWord);
        QCOMPARE(options.removeFillers, false);
        QCOMPARE(options.spokenPunctuation, true);
        QCOMPARE(options.numbersAsFigures, false);
        QCOMPARE(options.category, AppCategory::chat);
        QCOMPARE(options.snippets, snippets);
        QCOMPARE(options.dictionary, dictionary);
        QVERIFY(options.isKnownWord);

        // With this preference off the given category is ignored: code goes in and general comes
        // out, while the call above let chat through.
        f.prefs.setAppAwareFormatting(false);
        options = cleanupOptions(f.prefs, f.library, AppCategory::code, std::nullopt, f.hasModel, f.isKnownWord);
        QCOMPARE(options.category, AppCategory::general);
    }

    void languageCode_data() {
        QTest::addColumn<QString>("localeID");
        QTest::addColumn<QString>("code");
        QTest::newRow("region") << u"en_US"_qs << u"en"_qs;
        QTest::newRow("script and region") << u"zh-Hans_CN"_qs << u"zh"_qs;
        QTest::newRow("three letters") << u"yue_HK"_qs << u"yue"_qs;
        QTest::newRow("language alone") << u"de"_qs << u"de"_qs;
        QTest::newRow("upper case language") << u"EN_us"_qs << u"en"_qs;
        QTest::newRow("posix suffix") << u"pt_BR.UTF-8"_qs << u"pt"_qs;
        // Seven letters are too long for a language code, so the first two characters are returned
        // with their case kept, "En". A recognised code is lowered instead, as EN_us gives "en"
        // above.
        QTest::newRow("no language code") << u"English"_qs << u"En"_qs;
        QTest::newRow("one character") << u"x"_qs << u"x"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void languageCode() {
        QFETCH(QString, localeID);
        QFETCH(QString, code);
        Fixture f;
        f.prefs.setLocaleID(localeID);
        QCOMPARE(talvo::languageCode(f.prefs), code);
    }

    // The effective list is the stored one with the current locale appended if it is not yet
    // there. Cycling moves from the first match of the current locale to the next entry and wraps
    // at the end.
    void favorites_data() {
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<QString>("localeID");
        QTest::addColumn<QStringList>("effective");
        QTest::addColumn<QString>("afterCycle");
        QTest::newRow("wraps round") << QStringList{u"en_US"_qs, u"de_DE"_qs} << u"de_DE"_qs
                                     << QStringList{u"en_US"_qs, u"de_DE"_qs} << u"en_US"_qs;
        // The current fr_FR lands at index 1 of two, so the next entry wraps to index 0, en_US.
        QTest::newRow("locale appended") << QStringList{u"en_US"_qs} << u"fr_FR"_qs
                                         << QStringList{u"en_US"_qs, u"fr_FR"_qs} << u"en_US"_qs;
        QTest::newRow("one entry does nothing")
            << QStringList() << u"en_US"_qs << QStringList{u"en_US"_qs} << u"en_US"_qs;
        // en_US matches at index 0, so de_DE follows. Matching the last copy at index 2 would wrap
        // to index 0 and leave the language at en_US. Duplicates stay in the list.
        QTest::newRow("first match counts")
            << QStringList{u"en_US"_qs, u"de_DE"_qs, u"en_US"_qs} << u"en_US"_qs
            << QStringList{u"en_US"_qs, u"de_DE"_qs, u"en_US"_qs} << u"de_DE"_qs;
    }
    void favorites() {
        QFETCH(QStringList, favorites);
        QFETCH(QString, localeID);
        QFETCH(QStringList, effective);
        QFETCH(QString, afterCycle);
        Fixture f;
        f.prefs.setFavoriteLanguages(favorites);
        f.prefs.setLocaleID(localeID);
        QCOMPARE(effectiveFavoriteLanguages(f.prefs), effective);
        // The appended locale exists only in the computed list and must not be written back to the
        // preference.
        QCOMPARE(f.prefs.favoriteLanguages(), favorites);

        QSignalSpy changed(&f.prefs, &Prefs::localeIDChanged);
        cycleLanguage(f.prefs);
        QCOMPARE(f.prefs.localeID(), afterCycle);
        // With a single entry the cycle ends where it began, and then no signal may be sent.
        QCOMPARE(changed.count(), afterCycle == localeID ? 0 : 1);
        QCOMPARE(f.defaults.storedValue(u"localeID"_qs).toString(), afterCycle);
        QCOMPARE(f.prefs.favoriteLanguages(), favorites);
    }

    void spellChecker_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("known");
        QTest::newRow("common word") << u"the"_qs << true;
        QTest::newRow("capitalised") << u"Hello"_qs << true;
        QTest::newRow("curly apostrophe") << u"don\u2019t"_qs << true;
        QTest::newRow("product name") << u"Kubectl"_qs << false;
        QTest::newRow("made-up word") << u"nettys"_qs << false;
        // Text of several words is known only if none of them is unknown; blank text holds nothing
        // to reject and counts as known.
        QTest::newRow("one unknown of two") << u"hello wrld"_qs << false;
        QTest::newRow("blank") << u"  "_qs << true;
    }
    void spellChecker() {
        QFETCH(QString, word);
        QFETCH(bool, known);
        SpellChecker checker({u"/usr/share/hunspell"_qs}, u"en_US"_qs);
        // Checked before the word: without a dictionary the checker accepts words, and the rows
        // expecting true would pass for the wrong reason.
        QCOMPARE(checker.dictionaryName(), u"en_US"_qs);
        QCOMPARE(checker.isKnownWord(word), known);
    }

    void spellCheckerChoosesByLocale() {
        QTemporaryDir dir;
        writeDictionary(dir.path(), u"de_AT"_qs, {u"straße"_qs, u"haus"_qs});
        writeDictionary(dir.path(), u"en_US"_qs, {u"house"_qs});

        // No de_DE exists in the folder, so the same language from another region is taken.
        SpellChecker german({dir.path()}, u"de_DE"_qs);
        QCOMPARE(german.dictionaryName(), u"de_AT"_qs);
        QVERIFY(german.isKnownWord(u"straße"_qs));
        QVERIFY(!german.isKnownWord(u"house"_qs));

        // No French dictionary exists at all, so the choice falls back to en_US.
        SpellChecker french({dir.path()}, u"fr_FR"_qs);
        QCOMPARE(french.dictionaryName(), u"en_US"_qs);
        QVERIFY(french.isKnownWord(u"house"_qs));
    }

    // Without a dictionary an unknown word is reported as known, so a missing dictionary never
    // makes text look misspelt.
    void spellCheckerWithoutDictionary() {
        QTemporaryDir empty;
        SpellChecker checker({empty.path()}, u"en_US"_qs);
        QCOMPARE(checker.dictionaryName(), QString());
        QVERIFY(checker.isKnownWord(u"qwzxv"_qs));
    }

    // Calls the function stored in the options with a known and an unknown word, where the
    // vocabulary test above only checks that one is set. It needs the system's English dictionary.
    void optionsUseTheCheckerTheyAreGiven() {
        Fixture f;
        const TextCleaner::Options options =
            cleanupOptions(f.prefs, f.library, AppCategory::general, std::nullopt, f.hasModel, f.isKnownWord);
        QVERIFY(options.isKnownWord(u"house"_qs));
        QVERIFY(!options.isKnownWord(u"qwzxvbn"_qs));
    }
};

QTEST_GUILESS_MAIN(TestCleanupOptions)
#include "tst_cleanupoptions.moc"
