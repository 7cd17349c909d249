/*
 * Checks the settings at two levels: UserDefaults, which keeps values in a JSON file, and Prefs,
 * which adds typed properties, defaults and change signals on top. Tests often write through one
 * store and read through a fresh one on the same path, so that the file's content is checked and
 * not what the first store holds in memory. They share one temporary folder, and init() clears the
 * settings file before each run. Tests with files damaged from the start use a folder of their
 * own, so that counting the copies kept aside is not disturbed by other runs.
 */
#include "model/DamagedFile.h"
#include "model/Prefs.h"
#include "model/RegularFile.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace talvo;

class TestPrefs : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString settingsPath() const { return m_dir.path() + u"/Talvo.json"_qs; }

private slots:
    // Qt Test calls this by name before each test function and each data row. It removes the
    // settings file alone; copies kept aside under other names stay in the folder.
    void init() { QFile::remove(settingsPath()); }

    void firstLaunchGivesRegisteredDefaults_data() {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        // Properties are read by name, so a name that Prefs doesn't declare gives an invalid
        // variant and fails its row.
        const QList<QPair<const char*, bool>> switches{{"handsFreeDoubleTap", true},
                                                       {"reviewBeforeInsert", false},
                                                       {"removeFillers", true},
                                                       {"spokenPunctuation", true},
                                                       {"numbersAsFigures", true},
                                                       {"appAwareFormatting", true},
                                                       {"aiPolish", false},
                                                       {"smartSpacing", true},
                                                       {"restoreClipboard", true},
                                                       {"playSounds", true},
                                                       {"showLivePreview", true},
                                                       {"offerMeetingRecording", true},
                                                       {"summarizeAutomatically", true},
                                                       {"keepHistory", true},
                                                       {"onboarded", false},
                                                       {"showMiniRecorder", true},
                                                       {"tellSpeakersApart", true}};
        for (const auto& [name, on] : switches)
            QTest::newRow(name) << QByteArray(name) << QVariant(on);
        // The enum is wrapped as itself, not as its text, because the property returns the enum
        // type and the variants are compared directly.
        QTest::newRow("trigger") << QByteArray("trigger") << QVariant::fromValue(TriggerKey::fn);
        QTest::newRow("engine") << QByteArray("engine") << QVariant::fromValue(SpeechEngineChoice::automatic);
        QTest::newRow("localeID") << QByteArray("localeID") << QVariant(u"de_DE"_qs);
        QTest::newRow("whisperLanguage") << QByteArray("whisperLanguage") << QVariant(u"auto"_qs);
        // Both language defaults come from the locale given to the constructor: de_DE becomes
        // localeID and also the one entry of the favourites.
        QTest::newRow("favoriteLanguages")
            << QByteArray("favoriteLanguages") << QVariant(QStringList{u"de_DE"_qs});
    }
    void firstLaunchGivesRegisteredDefaults() {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        UserDefaults d(settingsPath());
        Prefs prefs(d, u"de_DE"_qs);
        QCOMPARE(prefs.property(property.constData()), value);
        QVERIFY(!QFile::exists(settingsPath())); // nothing written until a setter runs
    }

    void posixLocalesCountAsAmericanEnglish_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("id");
        QTest::newRow("C") << u"C"_qs << u"en_US"_qs;
        QTest::newRow("POSIX") << u"POSIX"_qs << u"en_US"_qs;
        QTest::newRow("real locale") << u"fr_CA"_qs << u"fr_CA"_qs;
    }
    void posixLocalesCountAsAmericanEnglish() {
        QFETCH(QString, locale);
        QFETCH(QString, id);
        UserDefaults d(settingsPath());
        // The locale is mapped before it is used as a default, so the favourites must hold the
        // mapped id too: C gives en_US in both places.
        Prefs prefs(d, locale);
        QCOMPARE(prefs.localeID(), id);
        QCOMPARE(prefs.favoriteLanguages(), QStringList{id});
    }

    void storedValuesAndTheirFallbacks_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("trigger in another case")
            << u"trigger"_qs << QVariant(u"Fn"_qs) << QByteArray("trigger")
            << QVariant::fromValue(TriggerKey::fn);
        QTest::newRow("unknown trigger") << u"trigger"_qs << QVariant(u"capsLock"_qs) << QByteArray("trigger")
                                         << QVariant::fromValue(TriggerKey::fn);
        QTest::newRow("stored trigger")
            << u"trigger"_qs << QVariant(u"rightCommand"_qs) << QByteArray("trigger")
            << QVariant::fromValue(TriggerKey::rightCommand);
        // Raw names are matched with their case: Whisper is not whisper, so the default automatic
        // is used.
        QTest::newRow("engine capitalised") << u"engine"_qs << QVariant(u"Whisper"_qs) << QByteArray("engine")
                                            << QVariant::fromValue(SpeechEngineChoice::automatic);
        QTest::newRow("stored engine") << u"engine"_qs << QVariant(u"classic"_qs) << QByteArray("engine")
                                       << QVariant::fromValue(SpeechEngineChoice::classic);
        QTest::newRow("list under whisperLanguage")
            << u"whisperLanguage"_qs << QVariant(QStringList{u"de"_qs}) << QByteArray("whisperLanguage")
            << QVariant(u"auto"_qs);
        // A text is not turned into a list of one entry. The stored fr_FR is passed over and the
        // default built from the locale, en_US, is returned.
        QTest::newRow("text under favoriteLanguages")
            << u"favoriteLanguages"_qs << QVariant(u"fr_FR"_qs) << QByteArray("favoriteLanguages")
            << QVariant(QStringList{u"en_US"_qs});
        QTest::newRow("one favourite stays a list")
            << u"favoriteLanguages"_qs << QVariant(QStringList{u"fr_FR"_qs})
            << QByteArray("favoriteLanguages") << QVariant(QStringList{u"fr_FR"_qs});
        // Unlike a list under a text key, a number is accepted and turned into text, so 5 reads as
        // "5".
        QTest::newRow("number under localeID")
            << u"localeID"_qs << QVariant(5) << QByteArray("localeID") << QVariant(u"5"_qs);
        QTest::newRow("switch turned off")
            << u"playSounds"_qs << QVariant(false) << QByteArray("playSounds") << QVariant(false);
    }
    void storedValuesAndTheirFallbacks() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        UserDefaults(settingsPath()).setValue(key, stored); // through the file, as a later launch sees it
        UserDefaults d(settingsPath());
        Prefs prefs(d, u"en_US"_qs);
        QCOMPARE(prefs.property(property.constData()), value);
        // Both sides go through QJsonValue because a trip through JSON can change the variant's
        // type, for example from an int or a string list, without changing the value. An unusable
        // value must stay in the file even though the property shows a default.
        QCOMPARE(QJsonValue::fromVariant(UserDefaults(settingsPath()).storedValue(key)),
                 QJsonValue::fromVariant(stored)); // the start-up read leaves it as it was
    }

    void integerReadsThroughTheFile_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<std::optional<qint64>>("read");
        QTest::newRow("whole number") << QVariant(42) << std::optional<qint64>(42);
        // The number is 2^53 + 1. Read by way of a double it would come back as 9007199254740992,
        // so whole numbers have to keep their 64-bit form through the file.
        QTest::newRow("beyond a double's 53 bits")
            << QVariant(qint64(9007199254740993)) << std::optional<qint64>(9007199254740993);
        QTest::newRow("fraction cut toward zero") << QVariant(-2.7) << std::optional<qint64>(-2);
        QTest::newRow("number in a text") << QVariant(u" 7 "_qs) << std::optional<qint64>(7);
        QTest::newRow("Boolean") << QVariant(true) << std::optional<qint64>(1);
        // The qint64 range ends near 9.22e18 on both sides, so 1e300 and -1e19 must give an empty
        // result, not a clamped or wrapped number.
        QTest::newRow("beyond 64 bits") << QVariant(1e300) << std::optional<qint64>();
        QTest::newRow("below 64 bits") << QVariant(-1e19) << std::optional<qint64>();
        QTest::newRow("text without a number") << QVariant(u"seven"_qs) << std::optional<qint64>();
        QTest::newRow("list") << QVariant(QStringList{u"1"_qs}) << std::optional<qint64>();
    }
    void integerReadsThroughTheFile() {
        QFETCH(QVariant, stored);
        QFETCH(std::optional<qint64>, read);
        // Writing and reading use separate stores, so the number has to survive being written as
        // JSON and parsed again.
        UserDefaults(settingsPath()).setValue(u"n"_qs, stored);
        QCOMPARE(UserDefaults(settingsPath()).integer(u"n"_qs), read);
    }

    // Whatever a key or text holds reads back as it was written.
    void textsReadBackAsWritten_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // Text decoders often drop a leading U+FEFF as a byte order mark. Inside a value or key it
        // is content, and losing it would change the text or rename the key.
        QTest::newRow("byte order mark starting a text") << u"prompt"_qs << QVariant(u"\uFEFFHello"_qs);
        QTest::newRow("byte order marks only") << u"prompt"_qs << QVariant(u"\uFEFF\uFEFF"_qs);
        QTest::newRow("byte order mark starting a key") << u"\uFEFFprompt"_qs << QVariant(u"Hello"_qs);
        // Given as a QVariantList because the reread variant is compared directly, without a
        // conversion through QJsonValue.
        QTest::newRow("byte order mark in a list")
            << u"favoriteLanguages"_qs << QVariant(QVariantList{u"\uFEFFfr_FR"_qs, u"de_DE"_qs});
        // The literal carries its length, so the embedded U+0000 doesn't end it: the key has six
        // characters and the value three.
        QTest::newRow("control characters and a slash in a key")
            << u"a/b\u0000\u0005c"_qs << QVariant(u"x\u0000y"_qs);
    }
    void textsReadBackAsWritten() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        UserDefaults(settingsPath()).setValue(key, value);
        const QVariantMap reread = UserDefaults(settingsPath()).storedValues();
        // Comparing the whole key list also catches a key that was cut or altered on the way,
        // which a lookup by name would report just as a missing value.
        QCOMPARE(reread.keys(), QStringList{key});
        QCOMPARE(reread.value(key), value);
    }

    // The link fetcher keeps a store of its own over the settings file on its thread: neither store may
    // lose what the other wrote, in either order.
    void twoStoresOverOneFileKeepEachOthersWrites() {
        UserDefaults mainStore(settingsPath());
        mainStore.setValue(u"trigger"_qs, u"rightOption"_qs);
        // The path is captured by value and the second store is created, used and destroyed inside
        // the thread, so the threads have nothing in common but the file.
        QThread* other = QThread::create([path = settingsPath()] {
            UserDefaults fetcherStore(path);
            fetcherStore.setValue(u"ytdlpUpdated"_qs, u"2026-12-01T10:00:00Z"_qs);
        });
        other->start();
        // The wait puts the other write before the next one here. If it times out, the test
        // returns before the delete, because destroying a QThread that is still running aborts the
        // program.
        QVERIFY(other->wait(5000));
        delete other;
        // mainStore last wrote before ytdlpUpdated was in the file. This write must take in the
        // current file content instead of putting its older values over it, and the store itself
        // must know the new key afterwards.
        mainStore.setValue(u"playSounds"_qs, false);
        QCOMPARE(mainStore.string(u"ytdlpUpdated"_qs), u"2026-12-01T10:00:00Z"_qs);

        const UserDefaults reread(settingsPath());
        QCOMPARE(reread.string(u"trigger"_qs), u"rightOption"_qs);
        QCOMPARE(reread.string(u"ytdlpUpdated"_qs), u"2026-12-01T10:00:00Z"_qs);
        QCOMPARE(reread.boolean(u"playSounds"_qs), false);
        // A false result alone doesn't show that the key was written; a valid stored value does.
        QVERIFY(reread.storedValue(u"playSounds"_qs).isValid());
    }

    void settersWriteEveryTimeAndNotifyOnChange() {
        UserDefaults d(settingsPath());
        Prefs prefs(d, u"en_US"_qs);
        QSignalSpy spy(&prefs, &Prefs::aiPolishChanged);
        prefs.setAiPolish(false); // equal to the default
        QCOMPARE(spy.size(), 0);
        // The setter writes even though the value equals the default and no signal is sent, so the
        // choice is now explicit in the file.
        QCOMPARE(UserDefaults(settingsPath()).storedValue(u"aiPolish"_qs), QVariant(false));
        prefs.setAiPolish(true);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(UserDefaults(settingsPath()).storedValue(u"aiPolish"_qs), QVariant(true));

        QSignalSpy engineSpy(&prefs, &Prefs::engineChanged);
        prefs.setEngine(SpeechEngineChoice::whisper);
        // The second call with the same value sends no further signal. The file holds the enum's
        // raw name, whisper, and not its number.
        prefs.setEngine(SpeechEngineChoice::whisper);
        QCOMPARE(engineSpy.size(), 1);
        QCOMPARE(UserDefaults(settingsPath()).storedValue(u"engine"_qs), QVariant(u"whisper"_qs));

        QSignalSpy languageSpy(&prefs, &Prefs::whisperLanguageChanged);
        prefs.setWhisperLanguage(u"de"_qs);
        QCOMPARE(languageSpy.size(), 1);

        // A new store and a new Prefs stand for the next launch, so these values can come from the
        // file alone.
        UserDefaults later(settingsPath());
        Prefs reread(later, u"en_US"_qs);
        QCOMPARE(reread.aiPolish(), true);
        QCOMPARE(reread.engine(), SpeechEngineChoice::whisper);
        QCOMPARE(reread.whisperLanguage(), u"de"_qs);
    }

    void damagedFileIsKeptAsideAndTheDefaultsUsed_data() {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("trailing comma") << QByteArray("{\n  \"trigger\": \"rightOption\",\n}\n");
        QTest::newRow("unquoted value") << QByteArray("{\"localModelEndpoint\": http://127.0.0.1:11434}");
        // This is valid JSON, but settings need an object at the top level, so it counts as
        // damaged too.
        QTest::newRow("array") << QByteArray("[\"rightOption\"]");
        QTest::newRow("cut short") << QByteArray("{\"trigger\": \"righ");
    }
    void damagedFileIsKeptAsideAndTheDefaultsUsed() {
        QFETCH(QByteArray, damaged);
        // A folder for each row, so that exactly one kept copy can be expected below.
        QTemporaryDir dir;
        const QString path = dir.path() + u"/Talvo.json"_qs;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();

        UserDefaults d(path);
        Prefs prefs(d, u"en_US"_qs);
        // Nothing is salvaged from a damaged file: the first row names rightOption, but the
        // trigger is the default fn.
        QCOMPARE(prefs.trigger(), TriggerKey::fn);
        prefs.setAiPolish(true);

        const QStringList kept = QDir(dir.path()).entryList({u"Talvo.json.damaged-*"_qs}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        // The suffix is a date and time in the form 8 digits, T, 6 digits, Z.
        QVERIFY2(QRegularExpression(u"^Talvo\\.json\\.damaged-\\d{8}T\\d{6}Z$"_qs).match(kept[0]).hasMatch(),
                 qPrintable(kept[0]));
        QFile keptFile(dir.filePath(kept[0]));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        // The copy has to match byte for byte, so that a user's hand edits can still be recovered
        // from it.
        QCOMPARE(keptFile.readAll(), damaged);
        // The new file holds what was set since, and nothing of the damaged one.
        UserDefaults reread(path);
        QCOMPARE(reread.storedValues(), (QVariantMap{{u"aiPolish"_qs, true}}));
    }

    // A hand edit with a typo made while the settings are in use: the next write keeps the edited file
    // aside, writes every setting held in its place, and tells whoever listens.
    void fileDamagedWhileInUseIsKeptAside_data() {
        QTest::addColumn<QByteArray>("damage"); // what replaces the file's closing brace
        QTest::addColumn<bool>("removes");      // the write that follows is a removal
        QTest::newRow("trailing comma, then a setting") << QByteArray(",\n}\n") << false;
        QTest::newRow("cut short, then a setting") << QByteArray("") << false;
        QTest::newRow("trailing comma, then a removal") << QByteArray(",\n}\n") << true;
    }
    void fileDamagedWhileInUseIsKeptAside() {
        QFETCH(QByteArray, damage);
        QFETCH(bool, removes);
        QList<QPair<QString, QString>> heard;
        // The listener is shared by the whole process and captures the local list by reference, so
        // it must be gone before this function ends.
        setDamagedFileListener([&heard](const QString& path, const QString& keptAs, AsideReason) {
            heard.append({path, keptAs});
        });
        heard.clear(); // reports of earlier tests
        // A failed check returns early, so the listener is removed by a guard. Being declared
        // after heard, the guard runs before that list is destroyed.
        const auto stopListening = qScopeGuard([] { setDamagedFileListener({}); });

        const QString path = settingsPath();
        UserDefaults d(path);
        d.setValue(u"trigger"_qs, u"rightOption"_qs);
        d.setValue(u"localModelEndpoint"_qs, u"http://127.0.0.1:8080/v1"_qs);
        d.setValue(u"savedPlaySounds"_qs, true);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray edited = file.readAll().trimmed();
        file.close();
        QVERIFY(edited.endsWith('}'));
        // Takes off the closing brace and the white space before it, then adds the damage. With
        // ",\n}\n" the object ends in a trailing comma; with an empty text it stays open.
        edited.chop(1);
        edited = edited.trimmed() + damage;
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(edited);
        file.close();

        // Removing and setting both rewrite the file, so either one has to notice the damage
        // before it replaces what is there.
        if (removes)
            d.remove(u"savedPlaySounds"_qs);
        else
            d.setValue(u"playSounds"_qs, false);

        const QStringList kept = QDir(m_dir.path()).entryList({u"Talvo.json.damaged-*"_qs}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QFile keptFile(m_dir.filePath(kept[0]));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), edited);
        // Exactly one report, with the original path first and the full path of the kept copy
        // second.
        QCOMPARE(heard, (QList<QPair<QString, QString>>{{path, m_dir.filePath(kept[0])}}));
        // The file can't be parsed any more, so these values must come from what the store held in
        // memory, with the last change applied.
        QVariantMap expected{{u"trigger"_qs, u"rightOption"_qs},
                             {u"localModelEndpoint"_qs, u"http://127.0.0.1:8080/v1"_qs},
                             {u"savedPlaySounds"_qs, true}};
        if (removes)
            expected.remove(u"savedPlaySounds"_qs);
        else
            expected.insert(u"playSounds"_qs, false);
        QCOMPARE(UserDefaults(path).storedValues(), expected);
        // The next write finds a sound file and keeps nothing more aside.
        d.setValue(u"onboarded"_qs, true);
        QCOMPARE(QDir(m_dir.path()).entryList({u"Talvo.json.damaged-*"_qs}, QDir::Files).size(), 1);
        QCOMPARE(heard.size(), 1);
        // init() leaves kept copies alone, and the next row expects to find exactly one in this
        // shared folder.
        QFile::remove(m_dir.filePath(kept[0]));
    }

    // Things that are not a settings file in its place: read at once as damaged, kept aside with what
    // they are, the defaults used, and the next change written in a plain file.
    void hostileSettingsFileIsKeptAside_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << u"pipe"_qs;
        QTest::newRow("link to /dev/zero") << u"device"_qs;
        QTest::newRow("folder") << u"folder"_qs;
        QTest::newRow("sparse file over the bound") << u"sparse"_qs;
    }
    void hostileSettingsFileIsKeptAside() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.path() + u"/Talvo.json"_qs;
        if (kind == u"pipe") {
            // Opening a pipe for reading normally blocks until someone writes to it, and nobody
            // does here. The store has to see what kind of file it is before it reads.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"device") {
            // Reading /dev/zero never reaches an end, so neither the link's name nor a wait for
            // the end of the file can be relied on.
            QVERIFY(QFile::link(u"/dev/zero"_qs, path));
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile sparse(path);
            // One byte above the limit is the smallest size that must be refused. resize() extends
            // the file without writing its content, which keeps the test quick.
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(fileLimit::settings + 1));
        }
        // Times the constructor alone, since that is where the file is read; under a second means
        // that it neither waited nor read on without end.
        QElapsedTimer timer;
        timer.start();
        UserDefaults d(path);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(d.storedValues().isEmpty());
        // QDir::Files would miss folders and pipes: AllEntries adds folders, and System adds pipes
        // and devices. The copy must exist already, before any setter has run.
        QCOMPARE(
            QDir(dir.path()).entryList({u"Talvo.json.damaged-*"_qs}, QDir::AllEntries | QDir::System).size(),
            1);
        d.setValue(u"aiPolish"_qs, true);
        // isFile() follows links, so a link has to be ruled out separately: the write must create
        // a plain file at the path and not go through a link.
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        QCOMPARE(UserDefaults(path).storedValues(), (QVariantMap{{u"aiPolish"_qs, true}}));
    }

    void emptyFileIsNoDamage() {
        QTemporaryDir dir;
        const QString path = dir.path() + u"/Talvo.json"_qs;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // White space alone is not valid JSON, but it holds nothing worth keeping. It reads as no
        // settings, and no copy is put aside.
        file.write("  \n");
        file.close();
        UserDefaults d(path);
        QVERIFY(d.storedValues().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList({u"Talvo.json.damaged-*"_qs}, QDir::Files), QStringList());
    }

    void favouritesCompareInOrder() {
        UserDefaults d(settingsPath());
        Prefs prefs(d, u"en_US"_qs);
        QSignalSpy spy(&prefs, &Prefs::favoriteLanguagesChanged);
        prefs.setFavoriteLanguages({u"en_US"_qs, u"de_DE"_qs});
        prefs.setFavoriteLanguages({u"en_US"_qs, u"de_DE"_qs});
        QCOMPARE(spy.size(), 1);
        // The same two languages in another order count as a change: the second signal is sent and
        // the new order is stored.
        prefs.setFavoriteLanguages({u"de_DE"_qs, u"en_US"_qs});
        QCOMPARE(spy.size(), 2);
        QCOMPARE(UserDefaults(settingsPath()).stringList(u"favoriteLanguages"_qs),
                 (QStringList{u"de_DE"_qs, u"en_US"_qs}));
    }

    void triggerSetterHandsTheFnKeyOnEveryCall() {
        UserDefaults d(settingsPath());
        Prefs prefs(d, u"en_US"_qs);
        QList<bool> takeovers;
        // The hook gets true when the trigger is fn and false otherwise, on each setter call,
        // changed or not. Three calls give true, false, false, but only two signals, since the
        // first call changes nothing.
        prefs.setFnKeyTakeoverHook([&](bool on) { takeovers << on; });
        QSignalSpy spy(&prefs, &Prefs::triggerChanged);
        prefs.setTrigger(TriggerKey::fn); // already fn: no notice, takeover again
        prefs.setTrigger(TriggerKey::rightCommand);
        prefs.setTrigger(TriggerKey::rightOption);
        QCOMPARE(takeovers, (QList<bool>{true, false, false}));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(UserDefaults(settingsPath()).storedValue(u"trigger"_qs), QVariant(u"rightOption"_qs));

        Prefs withoutHook(d, u"en_US"_qs);
        withoutHook.setTrigger(TriggerKey::fn); // no hook set: nothing to call, no crash
        QCOMPARE(withoutHook.trigger(), TriggerKey::fn);
    }

    // Where the desktop binds the trigger, its key is the trigger's name; it is never stored.
    void boundTriggerNamesTheTrigger() {
        UserDefaults d(settingsPath());
        Prefs prefs(d, u"en_US"_qs);
        prefs.setTrigger(TriggerKey::rightOption);
        QSignalSpy spy(&prefs, &Prefs::triggerChanged);
        QCOMPARE(prefs.triggerName(), u"Right Alt"_qs);
        // Setting a bound key changes triggerName() and sends triggerChanged, while trigger()
        // keeps the stored choice. Code that shows the name can therefore listen to that one
        // signal.
        prefs.setBoundTrigger(u"Ctrl+F12"_qs);
        prefs.setBoundTrigger(u"Ctrl+F12"_qs); // the same: no notice
        QCOMPARE(prefs.triggerName(), u"Ctrl+F12"_qs);
        QCOMPARE(prefs.trigger(), TriggerKey::rightOption);
        QCOMPARE(spy.size(), 1);
        QFile stored(settingsPath());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Searches the raw file for the key's text, so it would be found under any setting name.
        QVERIFY(!stored.readAll().contains("F12"));
        // A second Prefs on the same store doesn't know the bound key, which shows that it belongs
        // to the Prefs object and not to the store.
        QCOMPARE(Prefs(d, u"en_US"_qs).triggerName(), u"Right Alt"_qs);
        // An empty text drops the bound key; the name falls back to the chosen trigger, and the
        // second signal is sent.
        prefs.setBoundTrigger({});
        QCOMPARE(prefs.triggerName(), u"Right Alt"_qs);
        QCOMPARE(spy.size(), 2);
    }

    void enumerationsFromText_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("isTrigger");
        QTest::addColumn<int>("value"); // -1: no case
        QTest::newRow("fn") << u"fn"_qs << true << int(TriggerKey::fn);
        QTest::newRow("rightOption") << u"rightOption"_qs << true << int(TriggerKey::rightOption);
        // Differs from the valid name by its first letter alone, so matching without regard to
        // case would fail this row.
        QTest::newRow("RightOption") << u"RightOption"_qs << true << -1;
        QTest::newRow("apple") << u"apple"_qs << false << int(SpeechEngineChoice::apple);
        QTest::newRow("empty engine") << QString() << false << -1;
    }
    void enumerationsFromText() {
        QFETCH(QString, raw);
        QFETCH(bool, isTrigger);
        QFETCH(int, value);
        if (isTrigger) {
            const auto key = triggerKeyFromRaw(raw);
            // Failure is an empty optional, shown as -1 because no case is expected to have that
            // number. For a match, rawValue() must give back the same text, or a stored choice
            // would be lost at the next launch.
            QCOMPARE(key ? int(*key) : -1, value);
            if (key)
                QCOMPARE(rawValue(*key), raw);
        } else {
            const auto choice = speechEngineChoiceFromRaw(raw);
            QCOMPARE(choice ? int(*choice) : -1, value);
            if (choice)
                QCOMPARE(rawValue(*choice), raw);
        }
        // Adding or removing a case changes these counts, so they must be updated together with
        // the enums.
        QCOMPARE(allTriggerKeys().size(), 3);
        QCOMPARE(allSpeechEngineChoices().size(), 4);
    }
};

// No window is needed, so the tests also run without a display. The moc include below supplies the
// code for the Q_OBJECT class defined in this source.
QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
