// Which engine serves live dictation and files, the Whisper language, the permission, and the speech
// errors' messages.

#include "speech/PocketSphinxLiveTranscriber.h"
#include "speech/SpeechEngines.h"
#include "speech/SpeechError.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/SpeechAnalyzer.h"

#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

namespace {

// Stands for an engine; says which maker built it and with what.
struct Made : LiveTranscriber {
    QString kind;
    QString locale;
    QStringList vocabulary;
    // Stays empty in two cases: when a maker other than Whisper's built the object, and when
    // Whisper is left to detect the language.
    std::optional<QString> language;
    QCoro::Task<> start(AudioFormat, PartialHandler) override { co_return; }
    void append(const AudioBlock&) override {}
    QCoro::Task<QString> finish() override { co_return QString(); }
    void cancel() override {}
};

// Builds the services out of lambdas that answer from the flags, so a row of a table fully decides
// what seems to be installed. The lambda made for prefs keeps the bare pointer, so prefs has to
// outlive the result. The three makers return a Made, which lets a test read back which one was
// called.
SpeechEngines engines(bool whisperInstalled, bool analyzer, const Prefs* prefs = nullptr) {
    SpeechEngines e;
    e.installedWhisperModel = [whisperInstalled] {
        return whisperInstalled ? std::optional<QString>(QStringLiteral("small")) : std::nullopt;
    };
    e.analyzerAvailable = [analyzer] { return analyzer; };
    e.classicModelPresent = [] { return true; };
    // Without prefs the function object stays empty. The rows of liveChoice that end at Whisper
    // run that way, so choosing Whisper must not depend on it being set.
    if (prefs)
        e.decodingLanguage = [prefs] { return prefs->whisperDecodingLanguage(); };
    e.makeWhisper = [](const std::optional<QString>& language) {
        auto made = std::make_shared<Made>();
        made->kind = QStringLiteral("whisper");
        made->language = language;
        return made;
    };
    // Both other engines take the same arguments, so one lambda makes both makers. The inner
    // lambda copies kind, because the parameter is gone by the time the maker is called.
    auto maker = [](QString kind) {
        return [kind](const QString& locale, const QStringList& vocabulary) {
            auto made = std::make_shared<Made>();
            made->kind = kind;
            made->locale = locale;
            made->vocabulary = vocabulary;
            return made;
        };
    };
    e.makeAnalyzer = maker(QStringLiteral("analyzer"));
    e.makeClassic = maker(QStringLiteral("classic"));
    return e;
}

} // namespace

// Lets the enum travel through QVariant as a column of the tables below. The macro specialises a
// Qt template, so it has to stand outside any namespace and name the type in full.
Q_DECLARE_METATYPE(talvo::SpeechEngineChoice)

class TestEngineChoice : public QObject {
    Q_OBJECT

private slots:
    // Each row sets the chosen engine, whether a Whisper model is installed and whether the
    // analyser is available. The classic model is present throughout, since engines() says so,
    // which makes classic the last resort in each row.
    void liveChoice_data() {
        QTest::addColumn<SpeechEngineChoice>("engine");
        QTest::addColumn<bool>("whisperInstalled");
        QTest::addColumn<bool>("analyzer");
        QTest::addColumn<QString>("expected");
        using enum SpeechEngineChoice;
        // The plain literals at the end of the rows fit the QString column because QTest converts
        // a const char* from UTF-8 to a QString.
        QTest::newRow("automatic with a model: whisper") << automatic << true << true << "whisper";
        QTest::newRow("automatic, no model, analyser: analyser") << automatic << false << true << "analyzer";
        QTest::newRow("automatic, nothing else: classic") << automatic << false << false << "classic";
        QTest::newRow("whisper with a model: whisper") << whisper << true << false << "whisper";
        // Here an explicit wish for Whisper skips the analyser and goes straight to classic, while
        // automatic with the same two flags takes the analyser. Files behave differently: the
        // matching row of fileChoice_data expects the analyser.
        QTest::newRow("whisper without a model, analyser: classic") << whisper << false << true << "classic";
        QTest::newRow("whisper without a model: classic") << whisper << false << false << "classic";
        // A Whisper model is installed in both apple rows, to show that it is not used as a
        // substitute when another engine was asked for.
        QTest::newRow("apple with analyser: analyser") << apple << true << true << "analyzer";
        QTest::newRow("apple without analyser: classic") << apple << true << false << "classic";
        QTest::newRow("classic with everything: classic") << classic << true << true << "classic";
        QTest::newRow("classic with nothing: classic") << classic << false << false << "classic";
    }
    void liveChoice() {
        QFETCH(SpeechEngineChoice, engine);
        QFETCH(bool, whisperInstalled);
        QFETCH(bool, analyzer);
        QFETCH(QString, expected);
        // One entry has two words, so a phrase must arrive in one piece and not be split at the
        // space.
        const QStringList vocabulary{QStringLiteral("Talvo"), QStringLiteral("sign off")};
        // The cast gives null when the transcriber is not one of the fakes, so the check below
        // also proves that one of the makers from engines() was used.
        auto made = std::dynamic_pointer_cast<Made>(makeLiveTranscriber(
            engines(whisperInstalled, analyzer), engine, QStringLiteral("en_GB"), vocabulary));
        QVERIFY(made);
        QCOMPARE(made->kind, expected);
        // The Whisper maker receives nothing but the language, so locale and vocabulary stay empty
        // on its objects and are compared for the other two engines alone.
        if (expected != QLatin1String("whisper")) {
            QCOMPARE(made->locale, QStringLiteral("en_GB"));
            QCOMPARE(made->vocabulary, vocabulary);
        }
    }

    // The last two columns are the answers of usesWhisper() and usesSpeechAnalyzer(). No row has
    // both true, and both false means that the classic recogniser is left to do the work.
    void fileChoice_data() {
        QTest::addColumn<SpeechEngineChoice>("engine");
        QTest::addColumn<bool>("whisperInstalled");
        QTest::addColumn<bool>("analyzer");
        QTest::addColumn<bool>("whisper");
        QTest::addColumn<bool>("speechAnalyzer");
        using enum SpeechEngineChoice;
        QTest::newRow("automatic with a model") << automatic << true << true << true << false;
        QTest::newRow("automatic without a model, analyser") << automatic << false << true << false << true;
        QTest::newRow("automatic without anything") << automatic << false << false << false << false;
        QTest::newRow("whisper without a model, analyser") << whisper << false << true << false << true;
        QTest::newRow("whisper without a model, no analyser") << whisper << false << false << false << false;
        QTest::newRow("whisper with a model") << whisper << true << true << true << false;
        QTest::newRow("apple with a model and analyser") << apple << true << true << false << true;
        QTest::newRow("apple without analyser") << apple << true << false << false << false;
        QTest::newRow("classic with everything") << classic << true << true << false << false;
    }
    void fileChoice() {
        QFETCH(SpeechEngineChoice, engine);
        QFETCH(bool, whisperInstalled);
        QFETCH(bool, analyzer);
        const SpeechEngines e = engines(whisperInstalled, analyzer);
        // QTEST takes the name of a column, fetches the expected value from it and compares, so
        // these two columns need no QFETCH of their own.
        QTEST(usesWhisper(e, engine), "whisper");
        QTEST(usesSpeechAnalyzer(e, engine), "speechAnalyzer");
    }

    void whisperLanguage_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected"); // empty: the engine detects the language
        // An invalid QVariant stands for a setting that was never written.
        QTest::newRow("missing") << QVariant() << QString();
        QTest::newRow("auto") << QVariant(QStringLiteral("auto")) << QString();
        QTest::newRow("a code is passed on") << QVariant(QStringLiteral("de")) << QStringLiteral("de");
        // The comparison with "auto" respects case, so "Auto" counts as a language code and
        // reaches the engine unchanged.
        QTest::newRow("any other text is passed on")
            << QVariant(QStringLiteral("Auto")) << QStringLiteral("Auto");
        // A number is treated like a missing setting and is not turned into the text "42".
        QTest::newRow("not text") << QVariant(42) << QString();
    }
    void whisperLanguage() {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("Talvo.json")));
        // Nothing is written for the invalid value, so the row about a missing setting really runs
        // without the key.
        if (stored.isValid())
            defaults.setValue(QStringLiteral("whisperLanguage"), stored);
        const Prefs prefs(defaults, QStringLiteral("en_US"));
        // The locale is French on purpose: the rows that expect detection would fail if the
        // language were taken from the locale instead of the setting.
        auto made = std::dynamic_pointer_cast<Made>(makeLiveTranscriber(
            engines(true, false, &prefs), SpeechEngineChoice::automatic, QStringLiteral("fr_FR"), {}));
        QVERIFY(made);
        QCOMPARE(made->kind, QStringLiteral("whisper"));
        QCOMPARE(made->language.value_or(QString()), expected);
        // value_or() above makes no language and an empty language look alike. This line tells
        // them apart: detection must be asked for with an empty optional, not with an empty
        // string.
        QCOMPARE(made->language.has_value(), !expected.isEmpty());
    }

    // The model counts as installed, yet without a maker Whisper cannot be chosen. With the
    // analyser off as well, the choice ends at classic.
    void whisperWithoutEngineFallsThrough() {
        SpeechEngines e = engines(true, false);
        e.makeWhisper = nullptr; // a program built without the Whisper engine
        auto made = std::dynamic_pointer_cast<Made>(
            makeLiveTranscriber(e, SpeechEngineChoice::whisper, QStringLiteral("en_US"), {}));
        QVERIFY(made);
        QCOMPARE(made->kind, QStringLiteral("classic"));
    }

    void thisSystemHasNoAnalyser() {
        auto port = systemSpeechAnalyzer();
        QVERIFY(!port->isAvailable());
        // The port must also answer a question about a locale with an empty optional, so a caller
        // that skips the first check still gets no locale.
        QVERIFY(!port->supportedLocale(QStringLiteral("en_US")).result().has_value());
    }

    // With no maker set, makeLiveTranscriber() builds the PocketSphinx transcriber itself. It is
    // never started here, so the test looks only at the locale and vocabulary handed to it.
    void defaultClassicEngine() {
        SpeechEngines e = engines(false, false);
        e.makeClassic = nullptr;
        auto made = std::dynamic_pointer_cast<PocketSphinxLiveTranscriber>(makeLiveTranscriber(
            e, SpeechEngineChoice::automatic, QStringLiteral("en_US"), {QStringLiteral("Talvo")}));
        QVERIFY(made);
        QCOMPARE(made->locale(), QStringLiteral("en_US"));
        QCOMPARE(made->vocabulary(), QStringList{QStringLiteral("Talvo")});
    }

    // Either model is enough for permission, and it is refused only when both are missing.
    void authorization_data() {
        QTest::addColumn<bool>("classicModel");
        QTest::addColumn<bool>("whisperModel");
        QTest::addColumn<bool>("authorized");
        QTest::newRow("no model at all") << false << false << false;
        QTest::newRow("the classic model") << true << false << true;
        QTest::newRow("a Whisper model") << false << true << true;
        QTest::newRow("both") << true << true << true;
    }
    void authorization() {
        QFETCH(bool, classicModel);
        QFETCH(bool, whisperModel);
        SpeechEngines e = engines(whisperModel, false);
        // Replaces the answer from engines(), which is true in each case and would hide the row
        // without any model.
        e.classicModelPresent = [classicModel] { return classicModel; };
        QTEST(authorizeSpeech(e), "authorized");
    }

    // The number in the first column is an index into the array of errors in messages(), so the
    // rows and that array have to change together.
    void messages_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("unsupported language")
            << 0
            << QString::fromUtf8(
                   "On-device speech recognition doesn't support Klingon. Pick another language "
                   "in Settings \u203A Dictation.");
        QTest::newRow("on-device model missing")
            << 1
            << QString::fromUtf8(
                   "The on-device speech model for Klingon isn't installed. Install the "
                   "pocketsphinx-en-us package, or switch the engine in Settings.");
        QTest::newRow("not authorised")
            << 2
            << QString::fromUtf8("Talvo needs a speech model to recognise speech. Install the "
                                 "pocketsphinx-en-us package, or download a Whisper model in Settings "
                                 "\u203A Languages.");
        QTest::newRow("unavailable") << 3
                                     << QStringLiteral(
                                            "Speech recognition isn't available right now. Try again "
                                            "in a moment.");
    }
    void messages() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const QString name = QStringLiteral("Klingon");
        // The order is what gives the kind column its meaning: 0 unsupported language, 1 model
        // missing, 2 not authorised, 3 unavailable.
        const SpeechError errors[] = {SpeechError::unsupportedLanguage(name),
                                      SpeechError::onDeviceUnavailable(name), SpeechError::notAuthorized(),
                                      SpeechError::unavailable()};
        QCOMPARE(errors[kind].message(), message);
        // The general describe() must give the same text as the error's own message, so it makes
        // no difference which of the two a caller shows.
        QCOMPARE(describe(errors[kind]), message);
    }

    // The first column is the locale to name, the second the locale whose language the name is
    // written in.
    void displayNames_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("name");
        QTest::newRow("language and region") << "de_CH"
                                             << "en_US"
                                             << "German (Switzerland)";
        QTest::newRow("dash form") << "en-GB"
                                   << "en_US"
                                   << "English (United Kingdom)";
        QTest::newRow("named in the user's language") << "fr_FR"
                                                      << "de_DE"
                                                      << "Französisch (Frankreich)";
        // A locale that cannot be named comes back unchanged, so the user still sees something
        // that tells it apart. An empty identifier simply stays empty.
        QTest::newRow("unknown language: the identifier") << "xx_YY"
                                                          << "en_US"
                                                          << "xx_YY";
        QTest::newRow("empty") << ""
                               << "en_US"
                               << "";
    }
    void displayNames() {
        QFETCH(QString, identifier);
        QFETCH(QString, display);
        QTEST(localeDisplayName(identifier, display), "name");
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEngineChoice)
#include "tst_enginechoice.moc"
